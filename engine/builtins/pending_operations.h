// The operations the dispatchers call whose libraries are not built yet.
// Each list row is one operation in its calling form (the instance record
// first, then the parameters the dispatch tables pass); every one of them
// answers the single "not available" path, NotAvailable. A library that
// lands takes its rows out of its list, and the dispatcher that calls them
// includes the library's header instead.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <cstdint>
#include "engine/core/bds.h"

// Stores 3472 "Function not available in this product"; answers 0.
int NotAvailable(BDS *bds);
template <class T>
T NotAvailableAs(BDS *bds) {
  NotAvailable(bds);
  return T();
}

// Waiting for the engine's own parts still to come: Call and ParseData, the debug trace,
// DllCall and its callbacks.
#define ZYL_PENDING_ENGINE(X) \
  X(int, FnCall, ExprCell *, ArgFrame *) \
  X(int, FnParseData, const char *) \
  X(int, FnParseDataW, const wchar_t *) \
  X(int, DebugTraceCmd, int32_t, const char *, const char *) \
  X(int, WriteDebugTrace, int, int) \
  X(int, FnDllCall, ExprCell *, ArgFrame *, int) \
  X(int, FnDllLoadFree, ExprCell *, int, const char *) \
  X(int, FnDllCallbackCreate, const char *, const char *, const char *) \
  X(int, FnDllCallbackDestroy, int32_t)

// Waiting for the array files and their CSV forms.
#define ZYL_PENDING_ARRAYS(X) \
  X(int, FnArrayFileGet, ExprCell *, const char *, const char *, int32_t) \
  X(int, FnArrayFileGetCsv, ExprCell *, const char *, int32_t, const char *, int32_t, int32_t) \
  X(int, FnArrayFilePut, const char *, ExprCell *, int32_t) \
  X(int, FnArrayFilePutCsv, const char *, ExprCell *, const char *, int32_t, int32_t)


// Waiting for the file-system library.
#define ZYL_PENDING_FILES(X) \
  X(int, FnFileCopyMove, int, const char *, const char *, int32_t) \
  X(int, FnFileCopyMoveW, int, const wchar_t *, const wchar_t *, int32_t) \
  X(int, FnFileCompare, const char *, const char *) \
  X(int, FnFileCompareW, const wchar_t *, const wchar_t *) \
  X(int, FnFileNameEval1, const char *) \
  X(int, FnFileNameEval2, const char *, const char *) \
  X(int, FnFileRename, const char *, const char *) \
  X(int, FnFileRenameW, const wchar_t *, const wchar_t *) \
  X(int, FnFileInfoToArray, ExprCell *, int, const char *, int32_t) \
  X(int, FnFileInfoToArrayW, ExprCell *, int, const wchar_t *, int32_t) \
  X(int, FnFileItemize, ExprCell *, int, const char *, int) \
  X(int, FnFileItemizeW, ExprCell *, int, const wchar_t *, int) \
  X(int, FnFileNameParts, ExprCell *, const char *, int, int32_t) \
  X(int, FnFileNamePartsW, ExprCell *, const wchar_t *, int, int32_t) \
  X(int, FnFileAttrGet, ExprCell *, const char *, int) \
  X(int, FnFileAttrGetW, ExprCell *, const wchar_t *, int) \
  X(int, FnFileAttrGetEx, const char *, int) \
  X(int, FnFileAttrGetExW, const wchar_t *, int) \
  X(int, FnFileAttrSet, const char *, const char *, int) \
  X(int, FnFileAttrSetW, const wchar_t *, const char *, int) \
  X(int, FnFileAttrSetEx, const char *, int32_t, int32_t, int) \
  X(int, FnFileAttrSetExW, const wchar_t *, int32_t, int32_t, int) \
  X(int, FnFileCreateTemp, ExprCell *, const char *) \
  X(int, FnFileCreateTempW, ExprCell *, const wchar_t *) \
  X(int, FnFileTimeGet, ExprCell *, const char *, int) \
  X(int, FnFileTimeGetW, ExprCell *, const wchar_t *, int) \
  X(int, FnFileTimeGetEx, ExprCell *, const char *, int32_t) \
  X(int, FnFileTimeGetExW, ExprCell *, const wchar_t *, int32_t) \
  X(int, FnFileTimeSet, const char *, const char *) \
  X(int, FnFileTimeSetW, const wchar_t *, const char *) \
  X(int, FnFileTimeSetEx, const char *, const char *, int32_t) \
  X(int, FnFileTimeSetExW, const wchar_t *, const char *, int32_t) \
  X(int, FnFileTimeTouch, const char *) \
  X(int, FnFileTimeTouchW, const wchar_t *) \
  X(int, FnFileNameLong, ExprCell *, const char *) \
  X(int, FnFileNameLongW, ExprCell *, const wchar_t *) \
  X(int, FnFileNameShort, ExprCell *, const char *) \
  X(int, FnFileNameShortW, ExprCell *, const wchar_t *) \
  X(int, FnFileVerInfo, ExprCell *, const char *, const char *, const char *) \
  X(int, FnFileVerInfoW, ExprCell *, const wchar_t *, const wchar_t *, const wchar_t *) \
  X(int, FnInstallFile, ExprCell *, const char *, const char *, const char *, int32_t, int32_t) \
  X(int, FnFileGet, ExprCell *, const wchar_t *, const char *) \
  X(int, FnFileGetW, ExprCell *, const wchar_t *, const wchar_t *) \
  X(int, FnFilePut, const wchar_t *, const char *) \
  X(int, FnFilePutW, const wchar_t *, const wchar_t *) \
  X(int, FnPipeClientClose, int32_t) \
  X(int, FnPipeClientOpen, ExprCell *, const char *, int32_t) \
  X(int, FnPipeClientSendRecvData, ExprCell *, int32_t, const char *, int32_t) \
  X(int, FnPipeInfo, int32_t, int32_t) \
  X(int, FnPipeServerClose, ExprCell *, int32_t, int32_t) \
  X(int, FnPipeServerCreate, ExprCell *, const char *, int32_t) \
  X(int, FnPipeServerRead, ExprCell *, int32_t, int32_t) \
  X(int, FnPipeServerWrite, ExprCell *, int32_t, const char *) \
  X(int, FnFileDigest, ExprCell *, const wchar_t *, const char *, int32_t, const char *, int32_t, int) \
  X(int, FnFileDigestGetKey, ExprCell *, int32_t, const char *, int32_t, const char *, const char *, int32_t, int) \
  X(int, FnIconExtract, const char *, const char *, int32_t) \
  X(int, FnIconInfo, ExprCell *, const char *, int32_t) \
  X(int, FnIconReplace, const char *, const char *, int32_t, int32_t) \
  X(int, FnAskDirectory, ExprCell *, const char *, const char *, const char *, const char *, int32_t) \
  X(int, FnAskDirectoryW, ExprCell *, const wchar_t *, const wchar_t *, const wchar_t *, const wchar_t *, int32_t) \
  X(int, ShortcutModify, const char *, const char *, const char *, const char *, int32_t, int32_t, int) \
  X(int, FnShortcutInfo, ExprCell *, const char *, int32_t)

// Waiting for the system and window library.
#define ZYL_PENDING_SYSTEM(X) \
  X(int, FnAppExist, const char *, int, int32_t, int32_t) \
  X(int, FnComputerNameGet, ExprCell *, int32_t) \
  X(int, FnComputerNameGetW, ExprCell *, int32_t) \
  X(int, FnComputerNameSet, const char *, int32_t) \
  X(int, FnComputerNameSetW, const wchar_t *, int32_t) \
  X(int, FnDDEExecute, int32_t, const char *) \
  X(int, FnDDEInitiate, const char *, const char *) \
  X(int, FnDDEPoke, int32_t, const char *, const char *) \
  X(int, FnDDERequest, ExprCell *, int32_t, const char *) \
  X(int, FnDDETerminate, int32_t) \
  X(int, FnDDETimeout, int32_t) \
  X(int, FnDirWindows, ExprCell *, int32_t) \
  X(int, FnDirWindowsW, ExprCell *, int32_t) \
  X(int, FnExeTypeInfo, const char *) \
  X(int, FnNetInfo, ExprCell *, int32_t) \
  X(int, FnPlayMedia, ExprCell *, const char *) \
  X(int, FnPlayMidi, const char *, int32_t) \
  X(int, FnRandom, int32_t) \
  X(int, FnRegApp, const char *, const char *, int32_t) \
  X(int, FnRegAppW, const wchar_t *, const wchar_t *, int32_t) \
  X(int, FnRegCloseKey, int32_t) \
  X(int, FnRegConnect, const char *, int32_t, const char *) \
  X(int, FnRegEntryType, int32_t, const char *, int32_t) \
  X(int, FnRegEntryTypeW, int32_t, const wchar_t *, int32_t) \
  X(int, FnRegKeyOp, int, int32_t, const char *, int32_t) \
  X(int, FnRegKeyOpW, int, int32_t, const wchar_t *, int32_t) \
  X(int, FnRegLoadHive, int32_t, const char *, const char *) \
  X(int, FnRegLoadHiveW, int32_t, const wchar_t *, const wchar_t *) \
  X(int, FnRegOpenFlags, int32_t) \
  X(int, FnRegOpenKeyEx, int32_t, const char *, const char *, const char *, const char *) \
  X(int, FnRegOpenKeyExW, int32_t, const wchar_t *, const char *, const char *, const char *) \
  X(int, FnRegQuery, ExprCell *, int, int32_t, const char *, const char *, int32_t) \
  X(int, FnRegQueryW, ExprCell *, int, int32_t, const wchar_t *, const wchar_t *, int32_t) \
  X(int, FnRegQueryItem, ExprCell *, int32_t, const char *, int32_t) \
  X(int, FnRegQueryItemW, ExprCell *, int32_t, const wchar_t *, int32_t) \
  X(int, FnRegQueryKey, ExprCell *, int32_t, int32_t) \
  X(int, FnRegQueryKeyW, ExprCell *, int32_t, int32_t) \
  X(int, FnRegQueryKeyLastWriteTime, ExprCell *, int32_t, const wchar_t *, int32_t) \
  X(int, FnRegQueryKeys, ExprCell *, int32_t) \
  X(int, FnRegQueryKeysW, ExprCell *, int32_t) \
  X(int, FnRegSet, int, int32_t, const char *, const char *, const char *, int32_t) \
  X(int, FnRegSetW, int, int32_t, const wchar_t *, const wchar_t *, const wchar_t *, int32_t) \
  X(int, FnRunFamily, int, ExprCell *, ArgFrame *) \
  X(int, FnRunFamilyW, int, ExprCell *, ArgFrame *) \
  X(int, RunProgram, const char *, const char *, const char *, int32_t, int32_t, int, const char *, const char *, const char *, int32_t) \
  X(int, RunProgramW, const wchar_t *, const wchar_t *, const wchar_t *, int32_t, int32_t, int, const wchar_t *, const wchar_t *, const wchar_t *, int32_t) \
  X(int, FnSendMenusTo, const char *, const char *) \
  X(int, FnSendMenusToEx, const char *, const char *, const char *, int32_t, int32_t) \
  X(int, FnSendMessageA, const char *, int32_t, int32_t, const char *) \
  X(int, FnSendMessageW, const char *, int32_t, int32_t, const wchar_t *) \
  X(int, ShellExecuteFile, const char *, const char *, const char *, int32_t, const char *) \
  X(int, FnShortcutDir, ExprCell *, const char *, int32_t, int32_t) \
  X(int, FnSoundVolume, int32_t) \
  X(int, FnSysParamInfo, ExprCell *, int32_t, const char *, int32_t, int) \
  X(int, FnTerminateApp, const char *, int32_t, int32_t) \
  X(int, FnTerminateAppW, const wchar_t *, int32_t, int32_t) \
  X(int, FnUacExePromptTest, const wchar_t *) \
  X(int, FnUacManifestSettings, ExprCell *, int32_t) \
  X(int, FnWindowOnTop, const char *, int32_t) \
  X(int, FnWindowOnTopW, const wchar_t *, int32_t) \
  X(int, FnWinParm, ExprCell *, int32_t, const char *, int32_t, int) \
  X(int, FnWinResources, ExprCell *, int32_t, int32_t) \
  X(int, FnWinWaitReady, const char *, int32_t) \
  X(int, FnWinWaitReadyW, const wchar_t *, int32_t) \

// Waiting for the COM automation layer.
#define ZYL_PENDING_COM(X) \
  X(int, FnBinaryAllocArray, ExprCell *, ExprCell *) \
  X(int, FnObjectAccess, ExprCell *, const char *, int) \
  X(int, FnObjectClose, ExprCell *, ExprCell *) \
  X(int, FnObjectClrNew, const wchar_t *, ExprCell *, int, ExprCell *) \
  X(int, FnObjectClrOption, const wchar_t *, ExprCell *) \
  X(int, FnObjectClrType, const wchar_t *, ExprCell *, ExprCell *) \
  X(int, FnObjectCollection, int, ExprCell *, ExprCell *) \
  X(int, FnObjectConstantsGet, ExprCell *, ExprCell *) \
  X(int, FnObjectConstToArray, ExprCell *, ExprCell *) \
  X(int, FnObjectCreate, const wchar_t *, const wchar_t *, ExprCell *) \
  X(int, FnObjectEventAdd, ExprCell *, const char *, const char *, ExprCell *) \
  X(int, FnObjectEventRemove, ExprCell *, const char *, ExprCell *) \
  X(int, FnObjectGet, ExprCell *) \
  X(int, FnObjectOpen, ExprCell *, const char *) \
  X(int, FnObjectType, ExprCell *) \
  X(int, FnOleObject, const char *, ExprCell *) \
  X(int, ValueToVariant, ValueCell *)

// Waiting for dialogs and the user interface.
#define ZYL_PENDING_DIALOGS(X) \
  X(int, AskListBox, ExprCell *, int, const char *, const char *, const char *, int32_t, int32_t, int32_t) \
  X(int, AskListBoxW, ExprCell *, int, const wchar_t *, const wchar_t *, const wchar_t *, int32_t, int32_t, int32_t) \
  X(int, DoDllAbout, HWND, int, const char *, const char *, const char *, const char *) \
  X(int, FnAskColor, ExprCell *, const char *, const char *, int32_t) \
  X(int, FnAskFileName, ExprCell *, const char *, const char *, const char *, const char *, int32_t) \
  X(int, FnAskFileNameW, ExprCell *, const wchar_t *, const wchar_t *, const wchar_t *, const wchar_t *, int32_t) \
  X(int, FnAskFont, ExprCell *, int32_t, int32_t, const char *, int32_t) \
  X(int, FnAskLine, const char *, const char *, const char *, ExprCell *, int, int32_t) \
  X(int, FnAskLineW, const wchar_t *, const wchar_t *, const wchar_t *, ExprCell *, int, int32_t) \
  X(int, FnAskTextBox, const char *, const char *, const char *, int32_t, int32_t, ExprCell *) \
  X(int, FnAskTextBoxW, const wchar_t *, const wchar_t *, const wchar_t *, int32_t, int32_t, ExprCell *) \
  X(int, FnAskYesNo, const char *, const char *) \
  X(int, FnAskYesNoW, const wchar_t *, const wchar_t *) \
  X(int, FnDialog, const char *, VARIANT, double, int32_t, uint32_t) \
  X(int, FnDialogBox, const char *, const char *) \
  X(int, FnDialogControlGet, ExprCell *, int32_t, ExprCell *, int32_t, ExprCell *) \
  X(int, FnDialogControlSet, int32_t, ExprCell *, int32_t, ExprCell *) \
  X(int, FnDialogControlState, ExprCell *, int32_t, ExprCell *, int32_t, const char *) \
  X(int, FnDialogObject, ExprCell *, int32_t, ExprCell *, int32_t, ExprCell *, ExprCell *) \
  X(int, FnDialogProcOptions, ExprCell *, int32_t, int32_t, ValueCell) \
  X(int, FnDisplay, int32_t, const char *, const char *) \
  X(int, FnDisplayW, int32_t, const wchar_t *, const wchar_t *) \
  X(int, FnPause, const char *, const char *) \
  X(int, FnPauseW, const wchar_t *, const wchar_t *) \
  X(int, MessageBoxClipped, HWND, const char *, const char *, UINT) \
  X(int, MessageBoxClippedW, HWND, const wchar_t *, const wchar_t *, UINT)

#define ZYL_PENDING_OPERATIONS(X) \
  ZYL_PENDING_ENGINE(X) \
  ZYL_PENDING_ARRAYS(X) \
  ZYL_PENDING_FILES(X) \
  ZYL_PENDING_SYSTEM(X) \
  ZYL_PENDING_COM(X) \
  ZYL_PENDING_DIALOGS(X)

#define ZYL_DECLARE_PENDING(ret, name, ...) ret name(BDS *, ##__VA_ARGS__);
ZYL_PENDING_OPERATIONS(ZYL_DECLARE_PENDING)
#undef ZYL_DECLARE_PENDING

// IsScriptEngineObject: whether the processor runs as the embedded script
// engine object, which this build never does.
inline int IsScriptEngineObject(BDS *) { return 0; }
