// The syntax of the "#include" directive and of the lines after which a
// source-line marker follows, shared by the load-time expansion, the marking
// pass and the run-time rewrite, so that all of them agree on every line.
#pragma once

constexpr int kIncludeNameMax = 260;  // characters of a file name taken from the directive

// 1 when the text at line, after its blanks and tabs, begins with
// "#include", "#DefineFunction" or "#DefineSubroutine" (any case, a prefix
// test): the lines after which a marker with the next line number follows.
int IsDirectiveLine(const char *line);

// 1 when the text at line, after its blanks and tabs, is an "#include"
// directive: the word in any case, then a blank or a tab.
int IsIncludeLine(const char *line);

enum IncludeNameForm { INCLUDE_NAME_OK = 1, INCLUDE_NAME_UNCLOSED = 0 };

// Reads the file name of the "#include" line at line (IsIncludeLine true)
// into name (kIncludeNameMax + 1 bytes): quoted with ", ' or ` up to the
// same quote, else up to the line's end (LF or NUL) without its trailing
// blanks, tabs and CR; at most kIncludeNameMax characters. Answers
// INCLUDE_NAME_UNCLOSED for a quote that the line does not close (name
// then holds what followed it).
int ReadIncludeName(const char *line, char *name);
