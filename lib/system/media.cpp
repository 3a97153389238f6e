// Multimedia commands, MIDI files and the speaker volume. A command that
// asks for notification gets a hidden window of class "kq8wcmmn" for its
// completion notice and is waited for while messages are served.
#include "lib/system/media.h"
#include <mmsystem.h>
#include <cmath>
#include <cstring>
#include <string>
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "engine/exec/message_pump.h"
#include "lib/files/file_exist.h"
#include "lib/system/system_services.h"

namespace {

// MCI command strings are sent, MIDI files are played through them, and the speaker volume is read
// or set by the mixer API. Both playing functions go through SendMedia. For a command with NOTIFY
// it creates a window whose procedure sets mci_notified in the BDS, and it serves messages until
// that flag or the cancel flag is set. MCI failures become fields of bds->error according to the
// error mode.
constexpr int kReturnRoom = 2050;
constexpr int kCommandMax = 2049;
constexpr uint32_t kReported = 9013;   // an error already shown to the user
constexpr uint32_t kMciFailed = 998, kMciShown = 997;
constexpr int32_t kErrorOff = 0, kErrorNotify = 2;
constexpr char kMidiAlias[] = "z6o3r8b5a";

int Fail(BDS *bds, MessageId number) {
  bds->error.err = number;
  return 0;
}

// The word NOTIFY after a blank, followed by a blank or the end.
bool AsksNotify(const std::string &upper) {
  // Searching from the first blank keeps the command word itself out. In "PLAY X NOTIFY" the word
  // is at 7, after a blank, and 7 + 6 = 13 is the end; "NOTIFYING" is passed over.
  size_t blank = upper.find(' ');
  if (blank == std::string::npos) return false;
  for (size_t at = upper.find("NOTIFY", blank); at != std::string::npos; at = upper.find("NOTIFY", at + 1)) {
    if (upper[at - 1] != ' ') continue;
    if (at + 6 == upper.size() || upper[at + 6] == ' ') return true;
  }
  return false;
}

// An MCI error as the error mode says: shown (OK, or OK and Cancel under
// @NOTIFY, where OK goes on), or ignored under @OFF.
void ReportMciError(BDS *bds, MCIERROR error) {
  if (bds->error.error_mode == kErrorOff) return;
  bds->error.handler_err = kReported;
  bds->error.inner_err = kMciFailed;
  char text[512] = "";
  if (!mciGetErrorStringA(error, text, sizeof text) || !text[0]) {
    // Without an error text there is nothing to show, so only this message number is left.
    bds->error.err = kMsgPlaySoundsFileNotFound;
    return;
  }
  if (bds->settings.sounds_on) PlaySoundEvent(bds, "SystemHand", 99);
  ForceForeground(bds, bds->host.hwnd_host, 0);
  UINT style = MB_SETFOREGROUND | (bds->error.error_mode == kErrorNotify ? MB_OKCANCEL : MB_OK);
  int answer = ShowOrLogMessage(bds, bds->host.hwnd_owner, text, "PlayMedia Error", style);
  // inner_err is kMciFailed while the box is up and kMciShown once it has been answered. err then
  // marks the error as already shown, unless OK under kErrorNotify clears it.
  bds->error.inner_err = kMciShown;
  bds->error.err = uint16_t(kReported);
  if (bds->error.error_mode == kErrorNotify && answer == IDOK) bds->error.err = 0;
}

// Runs one command; 1 when MCI accepted it. The answer text goes to `answer`.
int SendMedia(BDS *bds, const char *command, char *answer) {
  // The flag must be cleared before the command is sent; a value left from an earlier notice would
  // end the wait at once.
  bds->lib.mci_notified = 0;
  answer[0] = 0;
  std::string upper(command ? command : "");
  if (upper.size() > size_t(kCommandMax)) upper.resize(kCommandMax);
  CharUpperBuffA(&upper[0], DWORD(upper.size()));
  HWND notify = nullptr;
  if (AsksNotify(upper)) {
    // The memory handle goes along as creation parameter, which is how MyMMNotifyProc finds the
    // instance.
    notify = CreateWindowExA(0, kMediaNotifyClass, "", WS_CHILD, 0, 0, 0, 0, bds->host.hwnd_owner, nullptr,
                             bds->host.module_instance, bds->host.bds_handle);
    if (!notify) return Fail(bds, kMsgPlayMediaNotifyWindowCreationFailed);
  }
  // MCI gets the upper-case copy, cut to kCommandMax. It ignores case, so aliases still match from
  // one command to the next.
  MCIERROR error = mciSendStringA(upper.c_str(), answer, kReturnRoom, notify);
  if (error) {
    ReportMciError(bds, error);
  } else if (notify) {
    while (!bds->lib.mci_notified && !bds->error.cancel_flag) {
      // The 100 ms limit lets the loop look at both flags even when no message arrives.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      PumpMessages(bds);
    }
  }
  if (notify) DestroyWindow(notify);
  return error ? 0 : 1;
}

}  // namespace

extern "C" LRESULT CALLBACK MyMMNotifyProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_CREATE: {
      auto *create = reinterpret_cast<CREATESTRUCTA *>(lp);
      // Offset 0 is the window's extra memory, so the class must be registered with room there for
      // one pointer.
      SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      return 0;
    }
    case MM_MCINOTIFY: {
      // The instance is reached through its memory handle: the window has
      // no other way to it.
      HGLOBAL handle = reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(window, 0));
      if (auto *bds = handle ? static_cast<BDS *>(GlobalLock(handle)) : nullptr) {
        // The notice's own code is not examined: an aborted or failed playback ends the wait just
        // like a completed one.
        bds->lib.mci_notified = 1;
        GlobalUnlock(handle);
      }
      return 0;
    }
  }
  return DefWindowProcA(window, message, wp, lp);
}

int FnPlayMedia(BDS *bds, ExprCell *result, const char *command) {
  char answer[kReturnRoom];
  SendMedia(bds, command, answer);
  if (bds->error.err == kMsgPlayMediaNotifyWindowCreationFailed) return 0;
  // The media error is set aside while the answer is stored and put back only if that worked, so
  // an error from storing takes precedence.
  uint16_t pending = bds->error.err;
  int stored = SetTextResult(bds, result, answer);
  if (stored) bds->error.err = pending;
  return stored;
}

int FnPlayMidi(BDS *bds, const char *file, int32_t mode) {
  char path[MAX_PATH] = "";
  if ((LocateFile(bds, path, file ? file : "", MAX_PATH, 0) & 0xFFFF) == 0) return Fail(bds, kMsgPlaySoundsFileNotFound);
  char short_path[MAX_PATH];
  DWORD n = GetShortPathNameA(path, short_path, MAX_PATH);
  // The short form normally has no blanks, which would split the MCI command. On failure n is 0,
  // or the needed size when the buffer is too small, and the long path stays.
  if (n && n < MAX_PATH) lstrcpynA(path, short_path, MAX_PATH);
  char answer[kReturnRoom];
  // A nonzero mode starts the file and returns at once. Mode 0 opens it under an alias, plays it
  // with notify so that SendMedia waits for the end, and then closes the alias.
  if (mode) {
    SendMedia(bds, (std::string("play sequencer!") + path).c_str(), answer);
  } else if (SendMedia(bds, (std::string("open sequencer!") + path + " alias " + kMidiAlias).c_str(), answer) &&
             SendMedia(bds, (std::string("play ") + kMidiAlias + " notify").c_str(), answer)) {
    SendMedia(bds, (std::string("close ") + kMidiAlias).c_str(), answer);
  }
  // Success is judged by err and not by SendMedia, so an MCI error ignored under kErrorOff does
  // not count as a failure.
  return bds->error.err ? 0 : 1;
}

namespace {

// The mixer device, closed on every way out.
class Mixer {
 public:
  Mixer() : open_(mixerOpen(&mixer_, 0, 0, 0, MIXER_OBJECTF_MIXER) == MMSYSERR_NOERROR) {}
  ~Mixer() {
    if (open_) mixerClose(mixer_);
  }
  bool open() const { return open_; }
  HMIXEROBJ object() const { return reinterpret_cast<HMIXEROBJ>(mixer_); }

 private:
  // This must stay declared before open_: members are initialised in declaration order, and
  // open_'s initialiser fills mixer_. The other way round, nullptr would overwrite the handle.
  HMIXER mixer_ = nullptr;
  bool open_;
};

}  // namespace

// The control's own range, which need not be 0..65535 (an empty range is
// taken as 0..65535).
int VolumePercent(DWORD value, DWORD minimum, DWORD maximum) {
  double low = maximum > minimum ? double(minimum) : 0.0, span = maximum > minimum ? double(maximum - minimum) : 65535.0;
  // The added 0.5 makes up for the rounding in VolumeValue. Level 1 is stored as 655, and 655.5 *
  // 100 / 65535 is just above 1; without it the result would be cut to 0.
  int percent = int((double(value) - low + 0.5) * 100.0 / span);
  return percent < 0 ? 0 : percent > 100 ? 100 : percent;
}

DWORD VolumeValue(int level, DWORD minimum, DWORD maximum) {
  double low = maximum > minimum ? double(minimum) : 0.0, span = maximum > minimum ? double(maximum - minimum) : 65535.0;
  return DWORD(std::lround(low + level * span / 100.0));
}

// Level -1 only reads, 0 to 100 also sets, and either way the percentage from before is returned.
// A failure also returns 0, so only the error number tells it from silence.
int FnSoundVolume(BDS *bds, int32_t level) {
  if (level < -1 || level > 100) return Fail(bds, kMsgSoundVolumeInvalidLevel);
  Mixer mixer;
  if (!mixer.open()) return Fail(bds, kMsgSoundVolumeErrorOpeningMixerDevice);
  MIXERLINEA line{};
  line.cbStruct = sizeof line;
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  if (mixerGetLineInfoA(mixer.object(), &line, MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR)
    return Fail(bds, kMsgSoundVolumeErrorGettingMixerLineInfo);
  MIXERCONTROLA control{};
  MIXERLINECONTROLSA controls{};
  controls.cbStruct = sizeof controls;
  controls.dwLineID = line.dwLineID;
  controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  controls.cControls = 1;
  controls.cbmxctrl = sizeof control;
  controls.pamxctrl = &control;
  if (mixerGetLineControlsA(mixer.object(), &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE) != MMSYSERR_NOERROR)
    return Fail(bds, kMsgSoundVolumeErrorAccessingMixerControls);
  MIXERCONTROLDETAILS_UNSIGNED value{};
  MIXERCONTROLDETAILS details{};
  details.cbStruct = sizeof details;
  details.dwControlID = control.dwControlID;
  // One channel means a single value that stands for all channels of the control alike.
  details.cChannels = 1;
  details.cbDetails = sizeof value;
  details.paDetails = &value;
  if (mixerGetControlDetailsA(mixer.object(), &details, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
    return Fail(bds, kMsgSoundVolumeErrorGettingMixerControlProperties);
  int before = VolumePercent(value.dwValue, control.Bounds.dwMinimum, control.Bounds.dwMaximum);
  if (level >= 0) {
    value.dwValue = VolumeValue(level, control.Bounds.dwMinimum, control.Bounds.dwMaximum);
    if (mixerSetControlDetails(mixer.object(), &details, MIXER_SETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
      return Fail(bds, kMsgSoundVolumeErrorSettingMixerControlProperties);
  }
  return before;
}
