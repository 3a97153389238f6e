// File-list boxes: a dialog's list box filled with the files of the current
// directory that match a mask, its subdirectories, "[..]" for the parent and
// "[-c-]" for each drive, and the selected entry decoded back into a name.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

// Refills the list `list_id` of `dialog` from the mask (a buffer of at least
// MAX_PATH characters; empty means "*.*"). The mask's path part becomes the
// current directory and only its file-name part stays in the buffer. When
// `path_id` is not 0 that control shows the (long) current directory.
// `attributes`: the DDL_ bits (DDL_DRIVES | DDL_DIRECTORY for a dialog list).
// Non-zero when the mask's path was valid; else the list is filled from the
// unchanged current directory.
int FillFileListBox(BDS *bds, HWND dialog, char *mask, int list_id, int path_id, UINT attributes);
int FillFileListBoxW(BDS *bds, HWND dialog, wchar_t *mask, int list_id, int path_id, UINT attributes);

// The DialogBox form of the fill: the system's own listing on the NT
// family, one walk over the mask (directories that pass it included) on
// the older systems; the same entry format.
int FillDialogBoxFileList(BDS *bds, HWND dialog, char *mask, int list_id, int path_id, UINT attributes);

// Decodes the selected entry of the list into `out` (`capacity` characters):
// "[-c-]" becomes "c:", "[name]" becomes "name\", a file its name. Non-zero
// when the entry is a directory or a drive; 0 for a file or no selection
// (the buffer is then left as it was).
int FileListBoxGetSel(HWND dialog, char *out, int capacity, int list_id);
int FileListBoxGetSelW(HWND dialog, wchar_t *out, int capacity, int list_id);

