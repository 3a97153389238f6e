// Multimedia commands with their completion notice, MIDI files and the
// speaker volume; the window procedure of the notice window.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// The class of the hidden windows that receive the multimedia notifications.
constexpr char kMediaNotifyClass[] = "kq8wcmmn";

// The answer text of an MCI command; NOTIFY as a word waits for completion.
int FnPlayMedia(BDS *bds, ExprCell *result, const char *command);
// mode 0 plays to the end, else starts and returns.
int FnPlayMidi(BDS *bds, const char *file, int32_t mode);
// -1 asks, 0..100 sets; the level before the call in percent.
int FnSoundVolume(BDS *bds, int32_t level);
// A volume control's value in percent of its range, and back.
int VolumePercent(DWORD value, DWORD minimum, DWORD maximum);
DWORD VolumeValue(int level, DWORD minimum, DWORD maximum);
