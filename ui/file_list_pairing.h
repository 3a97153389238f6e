// A dialog's file list paired with the edit box that holds its mask or a
// typed file name and the text that shows its directory: what a click in the
// list does and what the list's variable receives when the dialog closes.
// The DialogBox and the legacy Dialog() windows share it.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

constexpr int kFileListText = 2050;  // typed texts and decoded entries

struct FileListPair {
  HWND dialog;
  int list_id;
  int edit_id;      // the companion edit box, 0 none
  int path_id;      // the text that shows the directory, 0 none
  char *mask;       // the current mask (file-name part), MAX_PATH characters
  char *typed_mask; // the mask last taken from the edit box, MAX_PATH characters
  // the list's fill (FillFileListBox or the DialogBox form)
  int (*fill)(BDS *bds, HWND dialog, char *mask, int list_id, int path_id, UINT attributes);
};

// Fills the list from the pair's mask; when the mask's path is not valid the
// mask becomes "*.*", the list is filled again and the edit box shows it.
void FillPairedFileList(BDS *bds, const FileListPair &pair);

// A selection change (LBN_SELCHANGE) or a double click (LBN_DBLCLK) in the
// list: a directory or drive joined with the mask goes into the edit box on
// a click, a double click enters it; a file's name goes into the edit box.
void FileListNotified(BDS *bds, const FileListPair &pair, int code);

// The dialog is closing with a result. Answers 1 when it may close, 0 when
// it stays open (a new mask was listed, a directory entered, no file
// chosen while one is required). `value` receives the variable's new text
// (kFileListText characters); *has_value is 0 when the variable keeps its value.
int FileListClosing(BDS *bds, const FileListPair &pair, char *value, int *has_value);
