// Host functions of the runner.
#include "runner/host_functions.h"
#include "engine/core/host_call.h"
#include <cstdio>
#include <cstring>

namespace {

enum RunnerFunction { FN_ECHO = 0 };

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
  KeywordEntry entries[2];
  Table() : entries{MakeFunction(FN_ECHO, "echo", 1, 1), KeywordEntry{}} {}
};

NoticeObserver g_observer = nullptr;

typedef int32_t(WINAPI *AnswerProc)(int32_t, int32_t, ExtenderServices *, ExtenderArgRecord *);

}  // namespace

void SetNoticeObserver(NoticeObserver observer) { g_observer = observer; }

const KeywordEntry *RunnerKeywordTable() {
  static Table table;
  return table.entries;
}

int32_t WINAPI RunnerCommandProc(HWND, HMODULE, uint32_t, int32_t function, void *answer, void *services, void *,
                                 void *records, int32_t count, void *) {
  auto *args = static_cast<ExtenderArgRecord *>(records);
  if (function < 0) {
    if (g_observer && args && count >= 5) {
      const char *texts[5];
      for (int i = 0; i < 5; ++i) texts[i] = args[i].text ? static_cast<const char *>(args[i].text) : "";
      g_observer(function, texts);
    }
    return 0;
  }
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
  return -3;
}
