// Host functions of the runner.
#include "runner/host_functions.h"
#include "engine/core/host_call.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum RunnerFunction { FN_ECHO = 0, FN_INTCONTROL = 1 };

constexpr uint64_t kFiveTexts = 0x11111;  // one text code per argument

KeywordEntry MakeFunction(int id, const char *name, uint64_t argcode, uint8_t required) {
  KeywordEntry e{};
  e.id = id;
  e.kind = KIND_FUNCTION;
  e.argcode = argcode;
  e.counts.required = required;
  e.name_len = uint16_t(strlen(name));
  strcpy(e.name, name);
  return e;
}

struct Table {
  KeywordEntry entries[3];
  Table()
      : entries{MakeFunction(FN_ECHO, "echo", 1, 1), MakeFunction(FN_INTCONTROL, "intcontrol", kFiveTexts, 5),
                KeywordEntry{}} {}
};

typedef int32_t(WINAPI *AnswerProc)(int32_t, int32_t, ExtenderServices *, ExtenderArgRecord *);

}  // namespace

const KeywordEntry *RunnerKeywordTable() {
  static Table table;
  return table.entries;
}

int32_t WINAPI RunnerCommandProc(HWND, HMODULE, uint32_t, int32_t function, void *answer, void *services, void *,
                                 void *records, int32_t count, void *) {
  if (function < 0) return 0;  // notifications of the run: nothing to do
  auto *args = static_cast<ExtenderArgRecord *>(records);
  if (function == FN_ECHO && args && count >= 1) {
    const char *text = static_cast<const char *>(args[0].text);
    fputs(text ? text : "", stdout);
    fputc('\n', stdout);
    fflush(stdout);
    ExtenderArgRecord value{};
    value.flags = VAL_INT;
    value.integer = 1;
    return reinterpret_cast<AnswerProc>(answer)(0, 0, static_cast<ExtenderServices *>(services), &value);
  }
  if (function == FN_INTCONTROL && args && count >= 1) {
    // The requests the processor hands on come back as "host:" and their
    // number and texts joined by "|", so a script sees what arrived.
    static char echoed[1100];
    std::string joined = "host:";
    for (int i = 0; i < count; ++i) {
      if (i) joined += '|';
      joined += args[i].text ? static_cast<const char *>(args[i].text) : "";
    }
    lstrcpynA(echoed, joined.c_str(), sizeof echoed);
    ExtenderArgRecord value{};
    value.flags = VAL_STRING;
    value.text = echoed;
    return reinterpret_cast<AnswerProc>(answer)(0, 0, static_cast<ExtenderServices *>(services), &value);
  }
  return -3;
}
