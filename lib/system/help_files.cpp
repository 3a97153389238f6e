// WinHelp: a help file opened at a topic through the system's help engine,
// or a compiled HTML help file through HH.EXE.
#include <cstring>
#include "engine/core/number_text.h"
#include "engine/errors/message_ids.h"
#include "lib/system/input_functions.h"

namespace {

// Characters without the terminator; a longer parameter text is cut.
constexpr int kHtmlParamsMax = 1280;

// The data kind decides what WinHelpA gets as its last argument: 0, the topic as a number, or a
// pointer to the topic text.
struct HelpCommand {
  const char *name;
  UINT command;
  enum { kNoData, kNumber, kText } data;
};
const HelpCommand kHelpCommands[] = {
    {"CONTENTS", HELP_CONTENTS, HelpCommand::kNoData}, {"KEY", HELP_KEY, HelpCommand::kText},
    {"PARTIALKEY", HELP_PARTIALKEY, HelpCommand::kText}, {"COMMAND", HELP_COMMAND, HelpCommand::kText},
    {"QUIT", HELP_QUIT, HelpCommand::kNoData},         {"HELPONHELP", HELP_HELPONHELP, HelpCommand::kNoData},
    {"CONTEXT", HELP_CONTEXT, HelpCommand::kNumber},
};

}  // namespace

int FnWinHelp(BDS *bds, const char *file, const char *command, const char *topic) {
  if (!file) file = "";
  if (!command) command = "";
  if (!topic) topic = "";
  if (!lstrcmpiA(command, "HTML")) {
    char params[kHtmlParamsMax + 1];
    lstrcpynA(params, file, sizeof params);
    if (*topic) {
      // Each piece goes at the current end with the room that is left, terminator included.
      // "guide.chm" and "intro.htm" become "guide.chm::/intro.htm"; after the 9 characters of the
      // file name 1272 of the 1281 bytes remain.
      lstrcpynA(params + strlen(params), "::/", int(sizeof params - strlen(params)));
      lstrcpynA(params + strlen(params), topic, int(sizeof params - strlen(params)));
    }
    HINSTANCE done = ShellExecuteA(bds->host.hwnd_owner, nullptr, "HH.EXE", params, nullptr, SW_SHOW);
    // ShellExecuteA reports success by a value above 32. It tells that HH.EXE was started, not
    // that the help file or topic was found.
    return reinterpret_cast<INT_PTR>(done) > 32 ? 1 : 0;
  }
  for (const auto &c : kHelpCommands) {
    if (lstrcmpiA(command, c.name)) continue;
    ULONG_PTR data = c.data == HelpCommand::kNumber ? ULONG_PTR(StrToInt(topic))
                     : c.data == HelpCommand::kText ? reinterpret_cast<ULONG_PTR>(topic)
                                                    : 0;
    return WinHelpA(bds->host.hwnd_host, file, c.command, data) ? 1 : 0;
  }
  bds->error.err = kMsgWinHelpInvalidSubCommandRequested;
  return 0;
}
