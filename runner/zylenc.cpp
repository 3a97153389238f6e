// zylenc: writes encoded script files that the processor's loader decodes:
// form 1 (encoded), form 2 (encrypted with an authorization code) and form 3.
#include "host/script_codec.h"
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Turns a plain script file into an encoded one. The command line fills an EncodeOptions record,
// the whole input is read into memory and checked for zero bytes, and the result of
// EncodeScriptFile is written in one go. Exit status 2 means a wrong command line, 1 a file that
// could not be used, 0 success.
void Usage(FILE *to) {
  fprintf(to,
          "usage: zylenc [-1 | -2 CODE | -3] [-s] INPUT OUTPUT\n"
          "  -1       encoded (the default)\n"
          "  -2 CODE  encrypted: running it asks for CODE\n"
          "  -3       the form without a check value\n"
          "  -s       short header (16-bit check value) for forms 1 and 2\n"
          "INPUT is an ANSI script; OUTPUT is the encoded file.\n");
}

bool ReadAll(const char *path, std::string &text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteAll(const char *path, const std::string &data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // After a failed open the stream is already in its fail state: this write does nothing and the
  // test below answers false.
  out.write(data.data(), std::streamsize(data.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char **argv) {
  EncodeOptions options;
  const char *paths[2] = {nullptr, nullptr};
  int path_count = 0;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (!strcmp(a, "-1")) {
      options.form = FORM_ENCODED;
    } else if (!strcmp(a, "-2") && i + 1 < argc) {
      options.form = FORM_ENCRYPTED;
      // The next word is taken whatever it looks like, so -2 -3 makes "-3" the code. A -2 as the
      // last word ends in the usage text.
      options.code = argv[++i];
    } else if (!strcmp(a, "-3")) {
      options.form = FORM_PLAIN_CODED;
    } else if (!strcmp(a, "-s")) {
      options.short_header = true;
    } else if (!strcmp(a, "-h")) {
      Usage(stdout);
      return 0;
    } else if (a[0] != '-' && path_count < 2) {
      paths[path_count++] = a;
    } else {
      Usage(stderr);
      return 2;
    }
  }
  // The last form switch wins: after -2 CODE -1 the code is not looked at. An empty code is
  // refused for the encrypted form.
  if (path_count != 2 || (options.form == FORM_ENCRYPTED && !*options.code)) {
    Usage(stderr);
    return 2;
  }
  std::string text;
  if (!ReadAll(paths[0], text)) {
    fprintf(stderr, "zylenc: cannot read %s\n", paths[0]);
    return 1;
  }
  // The loader reads scripts up to their first zero byte.
  if (text.find('\0') != std::string::npos) {
    fprintf(stderr, "zylenc: %s holds a zero byte (not an ANSI script)\n", paths[0]);
    return 1;
  }
  if (!WriteAll(paths[1], EncodeScriptFile(text, options))) {
    fprintf(stderr, "zylenc: cannot write %s\n", paths[1]);
    return 1;
  }
  return 0;
}
