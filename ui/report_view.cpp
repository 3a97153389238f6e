// The REPORTVIEW control.
#include "ui/report_view.h"
#include <commctrl.h>
#include <cstring>
#include <cwchar>
#include <vector>
#include "com/value_variant.h"
#include "engine/core/heap.h"
#include "engine/core/number_text.h"
#include "engine/core/variables.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "lib/values/array_files.h"
#include "engine/core/arrays.h"
#include "lib/values/array_functions.h"
#include "ui/dialog_callbacks.h"
#include "ui/dialog_controls.h"
#include "ui/dialog_requests.h"
#include "ui/dialog_services.h"

namespace {

// Characters in a text buffer, the terminator included: a cell of 2049 characters still reads back
// whole.
constexpr int kTextRoom = 2050;

// The 0 lets a caller report and fail in one return statement.
int Report(BDS *bds, int number, const char *name) {
  DialogReportError(bds, number, name, nullptr);
  return 0;
}

// The count is taken from the header window; a list without one counts as having no columns.
int ColumnCount(HWND list) {
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  return header ? int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

// The buffer starts zeroed, so a row or column the list does not know reads as an empty text.
std::wstring ItemText(HWND list, int row, int column) {
  std::vector<wchar_t> buffer(kTextRoom, L'\0');
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buffer.data();
  item.cchTextMax = kTextRoom;
  SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
  return buffer.data();
}

std::wstring HeaderText(HWND list, int column) {
  std::vector<wchar_t> buffer(kTextRoom, L'\0');
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT;
  col.pszText = buffer.data();
  col.cchTextMax = kTextRoom;
  if (!SendMessageW(list, LVM_GETCOLUMNW, WPARAM(column), reinterpret_cast<LPARAM>(&col))) return std::wstring();
  return buffer.data();
}

// Every TAB-separated piece; none for an empty text.
std::vector<std::wstring> SplitTabs(const std::wstring &text) {
  std::vector<std::wstring> pieces;
  if (!text.empty()) ForEachTabPiece(text, true, [&](const std::wstring &piece) { return pieces.push_back(piece), true; });
  return pieces;
}

std::wstring TrimEnd(std::wstring text) {
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.pop_back();
  return text;
}

// The text of element [row, column]: 1, or 0 with the error set.
int CellText(BDS *bds, const MyArray *array, uint32_t row, uint32_t column, std::wstring *out) {
  uint32_t subs[kMaxArrayDims] = {row, column};
  uint32_t at = ArrayElementIndex(bds, array, subs);
  if (at >= array->count) return bds->error.err = kMsgArraySubscriptOutBounds, 0;
  ValueCell copy = array->cells[at];
  if (!copy.flags || copy.flags == VAL_UNINIT) return out->clear(), 1;
  if (copy.flags & VAL_UNICODE) {
    *out = copy.wide ? reinterpret_cast<const wchar_t *>(HeapPtr(bds, copy.wide)) : L"";
  } else if (copy.flags & VAL_STRING) {
    *out = ScriptTextToWide(bds, copy.text ? reinterpret_cast<const char *>(HeapPtr(bds, copy.text)) : "");
  } else if (copy.flags & VAL_INT) {
    *out = std::to_wstring(copy.integer);
  } else if (copy.flags & VAL_FLOAT) {
    char text[kFloatTextSize];
    if (!FloatToStr(bds, copy.real, text)) return 0;
    *out = ScriptTextToWide(bds, text);
  } else if ((copy.flags & VAL_VARIANT) && VariantToScriptKind(bds, VAL_UNICODE, &copy)) {
    // An element of a COM array: its text, made on a copy and released.
    *out = copy.wide ? reinterpret_cast<const wchar_t *>(HeapPtr(bds, copy.wide)) : L"";
    if (copy.wide) VFree(bds, copy.wide);
  } else {
    return bds->error.err = kMsgArrayElementCouldNotConvertedUnicode, 0;
  }
  // 2050 characters or more are refused, since ItemText could not read them back whole for
  // sorting, searching or storing.
  if (out->size() >= size_t(kTextRoom)) return bds->error.err = kMsgCharacterStringTooLong2048Chars, 0;
  return 1;
}

// Column 0 must go in first with insert set, which creates the row; the other columns are then set
// on that existing row. The list keeps its own copy of the text.
bool SetItem(HWND list, int row, int column, const std::wstring &text, bool insert) {
  LVITEMW item{};
  item.mask = LVIF_TEXT | (insert ? LVIF_STATE : 0);
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t *>(text.c_str());
  if (insert) return SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) >= 0;
  return SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

// Adds count columns of equal width to a list that has none. With CS_HEADER_ROW_IN the headings
// come from row 0 of the array, otherwise they are empty. A failed CellText leaves its error in
// err, while a refusal by the list leaves err alone; Load tells the two apart by that.
int InsertColumns(BDS *bds, DialogControl *c, int count, const MyArray *array) {
  // The room for a vertical scroll bar is taken off first. With a control 417 pixels wide and a
  // 17-pixel bar, 4 columns get 100 pixels each; 10 columns would get 40 and are raised to 50.
  int width = (c->width - GetSystemMetrics(SM_CXVSCROLL)) / (count ? count : 1);
  if (width < 50) width = 50;
  for (int i = 0; i < count; ++i) {
    std::wstring text;
    if (array && (c->style & CS_HEADER_ROW_IN) && !CellText(bds, array, 0, uint32_t(i), &text)) return 0;
    LVCOLUMNW col{};
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    col.fmt = LVCFMT_LEFT;
    col.cx = width;
    col.pszText = const_cast<wchar_t *>(text.c_str());
    col.iSubItem = i;
    if (SendMessageW(c->hwnd, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&col)) < 0) return 0;
  }
  return 1;
}

// The column's texts are read into cells before the sort and each row's
// parameter is set to its place among them: the positions LVM_SORTITEMSEX
// hands its comparison move while the list sorts (Wine's list view), so
// texts read through them would belong to other rows.
struct SortContext {
  BDS *bds;
  std::vector<ValueCell> texts;
  // 1 for ascending, -1 for descending; it multiplies the result of the comparison.
  int direction;
};

// The script's comparison of two values: integer texts as integers, numeric
// texts as numbers, other texts as texts (case counts).
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM context) {
  // The two parameters are the row numbers SortColumn stored in the items, which index texts.
  // Ascending, "9" against "10" compares as integers and gives -1; descending turns that into 1,
  // so "10" comes first. Two values that are neither less nor greater give 0.
  auto *s = reinterpret_cast<SortContext *>(context);
  const ValueCell &x = s->texts[size_t(a)], &y = s->texts[size_t(b)];
  // Whatever error the comparisons set is dropped, so that sorting does not change the error state
  // the caller sees.
  uint16_t saved = s->bds->error.err;
  int order = CompareArrayCells(s->bds, KW_OP_LT, &x, &y, 0) ? -1 : CompareArrayCells(s->bds, KW_OP_GT, &x, &y, 0) ? 1 : 0;
  s->bds->error.err = saved;
  return order * s->direction;
}

// Sorts the rows by one column in three steps: copy the column's texts to the script heap, number
// the rows through their item parameter, then let the list sort with CompareRows. The numbering is
// redone on each call, because rows move in a sort and newly added rows have no number of their
// own. sort_column changes only on success.
int SortColumn(BDS *bds, DialogControl *c, int column) {
  // Descending needs CS_SORT_DOWN without CS_SORT_UP; with both set, or neither, the order is
  // ascending.
  SortContext s{bds, {}, (c->style & CS_SORT_DOWN) && !(c->style & CS_SORT_UP) ? -1 : 1};
  int rows = int(SendMessageW(c->hwnd, LVM_GETITEMCOUNT, 0, 0));
  bool ok = true, no_memory = false;
  for (int r = 0; r < rows && ok; ++r) {
    std::wstring text = ItemText(c->hwnd, r, column);
    ValueCell cell{};
    cell.wide = HeapStringCopyW(bds, text.c_str(), uint32_t(text.size()));
    cell.flags = VAL_UNICODE;
    if (!cell.wide) {
      no_memory = true;
      break;
    }
    s.texts.push_back(cell);
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = r;
    item.lParam = LPARAM(r);
    ok = SendMessageW(c->hwnd, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != 0;
  }
  // A list whose rows are only partly numbered must not be sorted, since several parameters could
  // name the same text.
  if (ok && !no_memory)
    ok = SendMessageW(c->hwnd, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(CompareRows));
  // The texts are freed after the sort because CompareRows reads them during it, and they are
  // freed on the failure paths as well.
  for (const ValueCell &cell : s.texts) VFree(bds, cell.wide);
  if (no_memory) return Report(bds, kMsgMemoryAllocationFailureOutMemoryStrings, c->name);
  if (!ok) return Report(bds, kMsgDialogColumnSortFailed, c->name);
  c->sort_column = column;
  return 1;
}

bool Sorted(const DialogControl *c) { return (c->style & (CS_SORT_UP | CS_SORT_DOWN)) != 0; }

// Appends the rows of array from first_row on; columns: how many to fill.
int AppendRows(BDS *bds, DialogControl *c, const MyArray *array, uint32_t first_row, int columns, const char *name) {
  uint32_t rows = array->dims[0];
  for (uint32_t r = first_row; r < rows; ++r) {
    int at = int(SendMessageW(c->hwnd, LVM_GETITEMCOUNT, 0, 0));
    for (int k = 0; k < columns; ++k) {
      std::wstring text;
      if (!CellText(bds, array, r, uint32_t(k), &text)) return Report(bds, bds->error.err, name);
      if (k == 0) text = TrimEnd(text);
      if (!SetItem(c->hwnd, at, k, text, k == 0)) return Report(bds, kMsgDialogControlRefusedAcceptValues, name);
    }
  }
  return 1;
}

// An array value as it is, or a COM array made into a script array of its
// own (*made: the caller releases it with ReleaseMadeArray). false when the
// value is neither; err is then set only when a conversion failed.
bool ArrayValue(BDS *bds, const ValueCell *value, ValueCell *out, bool *made) {
  *made = false;
  if (!value) return false;
  if (value->flags & VAL_ARRAY) return *out = *value, true;
  if (!(value->flags & VAL_VARIANT) || !(V_VT(&value->variant) & VT_ARRAY)) return false;
  // The conversion releases the VARIANT (and the texts) of the cell it
  // converts: it converts a copy of the VARIANT alone, so the value's owner
  // (a variable, an argument) keeps its COM array.
  ValueCell copy{};
  copy.flags = VAL_VARIANT;
  if (!CopyValueVariant(bds, value->flags & (VAL_VARIANT | VAL_COMOBJ), &value->variant, &copy.variant)) return false;
  if (!VariantToScriptKind(bds, VAL_ARRAY, &copy) || !(copy.flags & VAL_ARRAY)) {
    // A failed conversion can leave the copied VARIANT in the cell, and the copy has to be
    // released here because nobody else knows of it.
    if (copy.flags & VAL_VARIANT) ReleaseValueVariant(copy.flags, &copy.variant);
    return false;
  }
  *out = copy;
  *made = true;
  return true;
}

void ReleaseMadeArray(BDS *bds, ValueCell *cell, bool made) {
  if (made) FreeMyArray(bds, &cell->text, 1);
}

// Lets through live arrays of one or two dimensions and reports the others under name. The callers
// can then take dims[0] as the rows and, with two dimensions, dims[1] as the columns.
const MyArray *UsableArray(BDS *bds, const ValueCell *cell, const char *name) {
  MyArray *array = (cell->flags & VAL_ARRAY) ? LiveArray(cell->text) : nullptr;
  if (!array || !array->cells) return Report(bds, kMsgErrorAccessingArrayData, name), nullptr;
  if (!array->ndims) return Report(bds, kMsgArrayEmpty, name), nullptr;
  if (array->ndims > 2) return Report(bds, kMsgArrayHasInvalidNumberDimensions, name), nullptr;
  return array;
}

// Replaces the whole content of the list. With CS_HEADER_ROW_IN an array of 5 rows and 3 columns
// gives 3 headed columns and 4 rows; without it, 5 rows. A one-dimensional array fills a single
// column.
int Load(BDS *bds, DialogControl *c, const ValueCell *cell, const char *name) {
  const MyArray *array = UsableArray(bds, cell, name);
  if (!array) return 0;
  int columns = array->ndims == 2 ? int(array->dims[1]) : 1;
  // When the number of columns matches and the headings do not come from the array, the columns
  // stay, and with them the widths, alignments and headings set since.
  if (ColumnCount(c->hwnd) != columns || (c->style & CS_HEADER_ROW_IN)) {
    // Deleting from the last column down keeps the remaining indexes valid.
    for (int i = ColumnCount(c->hwnd) - 1; i >= 0; --i) SendMessageW(c->hwnd, LVM_DELETECOLUMN, WPARAM(i), 0);
    if (!InsertColumns(bds, c, columns, array))
      return bds->error.err ? Report(bds, bds->error.err, name) : Report(bds, kMsgDialogControlRefusedAcceptValues, name);
  }
  SendMessageW(c->hwnd, LVM_DELETEALLITEMS, 0, 0);
  if (!AppendRows(bds, c, array, (c->style & CS_HEADER_ROW_IN) ? 1 : 0, columns, name)) return 0;
  // Fresh content is sorted by the first column, whichever column was sorted before.
  if (Sorted(c)) return SortColumn(bds, c, 0);
  c->sort_column = 0;
  return 1;
}

// Reads a comma-separated file into a temporary array and loads that. The array can be freed
// straight afterwards, as the list holds copies of the texts. A file that cannot be read is
// reported and leaves the list as it was.
int LoadFromText(BDS *bds, DialogControl *c, const std::string &file) {
  ExprCell temp{};
  InitValueCell(bds, &temp.v, CELL_EXPR, 0);
  if (!FnArrayFileGetCsv(bds, &temp, file.c_str(), 0, ",", 0, 0)) {
    Report(bds, bds->error.err, file.empty() ? nullptr : file.c_str());
    ClearValueCell(bds, &temp.v, 0, CELL_EXPR);
    return 0;
  }
  int ok = Load(bds, c, &temp.v, file.c_str());
  if (temp.v.flags & VAL_ARRAY) FreeMyArray(bds, &temp.v.text, 1);
  return ok;
}

// Rows into a new array in out: which 0 all, 2 selected, 3 checked; rows
// that match one of the texts when matches is given.
int RowsToArray(BDS *bds, DialogControl *c, int which, const std::vector<std::wstring> *matches, ValueCell *out) {
  HWND list = c->hwnd;
  int total = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  std::vector<int> rows;
  // The search begins after the given row, so -1 starts it at row 0.
  for (int r = -1;;) {
    r = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(r), which == 2 ? LVNI_SELECTED : LVNI_ALL));
    if (r < 0 || r >= total) break;
    if (which == 3) {
      // The state image index sits in bits 12 to 15 of the item state: 0x1000 gives 1, an empty
      // check box, and 0x2000 gives 2, a ticked one.
      UINT image = UINT(SendMessageW(list, LVM_GETITEMSTATE, WPARAM(r), LVIS_STATEIMAGEMASK)) >> 12;
      if (image == 1) continue;
    }
    if (matches) {
      std::wstring first = ItemText(list, r, 0);
      bool any = false;
      for (const std::wstring &m : *matches) any = any || lstrcmpiW(first.c_str(), m.c_str()) == 0;
      if (!any) continue;
    }
    rows.push_back(r);
  }
  // No row: an array without dimensions; a search that found nothing answers 0.
  if (rows.empty()) return CreateMyArray(bds, out, 0, 0, 0, 0, 0, 0, 1) >= 0 && !matches;
  int columns = ColumnCount(list);
  bool header = (c->style & CS_HEADER_ROW_OUT) != 0;
  int32_t n = int32_t(rows.size()) + (header ? 1 : 0);
  // With several columns the array has two dimensions, otherwise one. Four rows of three columns
  // plus the heading row make 5 by 3; the same rows of a single column make a plain list of 5.
  if (CreateMyArray(bds, out, n, columns > 1 ? columns : 0, 0, 0, 0, 0, columns > 1 ? 2 : 1) < 0) return 0;
  MyArray *array = LiveArray(out->text);
  if (!array || !array->cells) return Report(bds, kMsgErrorAccessingArrayData, c->name);
  auto store = [&](uint32_t row, int column, const std::wstring &text) {
    uint32_t subs[kMaxArrayDims] = {row, uint32_t(column)};
    ValueCell &cell = array->cells[ArrayElementIndex(bds, array, subs)];
    cell.wide = HeapStringCopyW(bds, text.c_str(), uint32_t(text.size()));
    if (!cell.wide) return false;
    // The flag is set after the text exists, so a failed allocation does not leave a cell marked
    // as text with nothing behind it.
    cell.flags = VAL_UNICODE;
    return true;
  };
  uint32_t at = 0;
  if (header) {
    for (int k = 0; k < columns; ++k)
      if (!store(0, k, HeaderText(list, k))) return Report(bds, kMsgMemoryAllocationFailureOutMemoryStrings, c->name);
    at = 1;
  }
  // Column 0 is stored even when the list reports no columns, matching the one-dimensional array
  // created above.
  for (int r : rows) {
    for (int k = 0; k < (columns ? columns : 1); ++k)
      if (!store(at, k, ItemText(list, r, k))) return Report(bds, kMsgMemoryAllocationFailureOutMemoryStrings, c->name);
    ++at;
  }
  return 1;
}

// Applies a list of numbers to the columns from the left. Columns beyond the end of the list keep
// their values. A number too many stops the run with 0, but the columns set before it stay
// changed.
int ColumnValues(BDS *bds, DialogControl *c, bool widths, const std::string &text) {
  int columns = ColumnCount(c->hwnd);
  int column = 0;
  bool too_many = false;
  int read = ForEachListNumber(text.c_str(), [&](int v) {
    if (column >= columns) return too_many = true, false;
    if (widths) {
      // -1 and -2 are the list view's own codes for sizing to the content and to the heading, so
      // they go through unconverted; other widths are dialog units.
      int px = v == -1 || v == -2 ? v : DialogUnitsToPixelsX(v);
      SendMessageW(c->hwnd, LVM_SETCOLUMNWIDTH, WPARAM(column), LPARAM(int16_t(px)));
    } else {
      LVCOLUMNW col{};
      col.mask = LVCF_FMT;
      // 1 is centred, 2 is right and other numbers are left; GetColumnValues writes the same
      // numbers back.
      col.fmt = v == 1 ? LVCFMT_CENTER : v == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
      SendMessageW(c->hwnd, LVM_SETCOLUMNW, WPARAM(column), reinterpret_cast<LPARAM>(&col));
    }
    ++column;
    return true;
  });
  if (!read) return DialogReportError(bds, kMsgDialogExpectingNumericValueParameter, nullptr, text.c_str()), 0;
  return too_many ? 0 : 1;
}

// The values are separated by blanks, as ColumnValues reads them: columns aligned left, centre and
// right give "0 1 2". Widths come back in dialog units, as the actual width even where -1 or -2
// was set.
std::wstring GetColumnValues(DialogControl *c, bool widths) {
  std::wstring out;
  for (int k = 0; k < ColumnCount(c->hwnd); ++k) {
    if (k) out += L' ';
    if (widths) {
      int px = int(SendMessageW(c->hwnd, LVM_GETCOLUMNWIDTH, WPARAM(k), 0));
      out += std::to_wstring(PixelsToDialogUnitsX(px));
    } else {
      LVCOLUMNW col{};
      col.mask = LVCF_FMT;
      SendMessageW(c->hwnd, LVM_GETCOLUMNW, WPARAM(k), reinterpret_cast<LPARAM>(&col));
      int j = col.fmt & LVCFMT_JUSTIFYMASK;
      out += std::to_wstring(j == LVCFMT_CENTER ? 1 : j == LVCFMT_RIGHT ? 2 : 0);
    }
  }
  return out;
}

// A missing value counts as a failed conversion, so the callers need no null check of their own.
bool TextOf(BDS *bds, const ValueCell *value, std::wstring *out) { return value && CellTextW(bds, value, out); }

// The text belongs to the result cell afterwards. When memory runs out the error is reported and
// the cell is left untouched.
void WideResult(BDS *bds, ExprCell *result, const std::wstring &text) {
  result->v.wide = HeapStringCopyW(bds, text.c_str(), uint32_t(text.size()));
  if (result->v.wide) result->v.flags = VAL_UNICODE;
  else DialogReportError(bds, kMsgMemoryAllocationFailureOutMemoryStrings, nullptr, nullptr);
}

// Finds the control through its id, which is kControlIdBase plus its index, so both must stay in
// step with the dialog's control table.
LRESULT CALLBACK ReportViewSubclassProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  auto *dlg = reinterpret_cast<DialogInstance *>(GetWindowLongPtrW(w, GWLP_USERDATA));
  int index = GetDlgCtrlID(w) - kControlIdBase;
  if (!dlg || index < 0 || index >= dlg->control_count) return DefWindowProcW(w, m, wp, lp);
  DialogControl *c = dlg->controls[index];
  // DefWindowProc passes WM_CONTEXTMENU on to the parent window, so the dialog gets the chance to
  // show the control's own menu. The list's procedure is bypassed for this message.
  if (m == WM_CONTEXTMENU && c->popup_menu && IsMenu(c->popup_menu)) return DefWindowProcW(w, m, wp, lp);
  return CallWindowProcW(c->old_wndproc, w, m, wp, lp);
}

}  // namespace

// Guards against a control that has no window yet and a list switched to another view.
bool ReportViewUsable(const DialogControl *c) {
  return c->hwnd && (GetWindowLongW(c->hwnd, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT;
}

// Finds a row from TAB-separated first-column texts, each piece searched below the row of the one
// before. With rows A, B, A the path "A" gives row 0 and "A", TAB, "A" gives row 2. Case is
// ignored. An empty path or an unmatched piece gives -1.
int ReportViewFollowPath(HWND list, const std::wstring &path) {
  int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  int row = -1;
  for (const std::wstring &piece : SplitTabs(path)) {
    int found = -1;
    for (int r = row + 1; r < count && found < 0; ++r)
      if (lstrcmpiW(ItemText(list, r, 0).c_str(), piece.c_str()) == 0) found = r;
    if (found < 0) return -1;
    row = found;
  }
  return row;
}

// The counterpart of ReportViewFollowPath: the row's text is repeated once for each earlier row
// with the same text. In a list of A, B, A the last row reads "A", TAB, "A", which leads back to
// row 2 instead of row 0.
std::wstring ReportViewRowText(HWND list, int row) {
  std::wstring first = ItemText(list, row, 0);
  std::wstring out = first;
  for (int r = 0; r < row; ++r)
    if (lstrcmpiW(ItemText(list, r, 0).c_str(), first.c_str()) == 0) out += L"\t" + first;
  return out;
}

// Creates the list window and fills it from the file named in the control's text or, without one,
// from the array in its variable. A second call finds the window and does nothing. The subclass is
// attached at the end, after the content has been loaded.
int CreateReportView(DialogInstance *dlg, int index, HWND dialog) {
  DialogControl *c = dlg->controls[index];
  if (c->hwnd) return 1;
  BDS *bds = dlg->bds;
  if (!dlg->listview_classes_ready) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
    if (!InitCommonControlsEx(&icc)) return Report(bds, kMsgDialogControlRequiresWindows95Internet, nullptr);
    dlg->listview_classes_ready = true;
  }
  DWORD style = WS_CHILD | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS;
  if (!c->in_group) style |= WS_GROUP;
  ControlApplyStyleFlags(c->type, c->style, &style);
  std::wstring caption = ScriptTextToWide(bds, c->name);
  HWND w = CreateControlWindow(WS_EX_CLIENTEDGE, c->type, caption.c_str(), style, c->x, c->y, c->width, c->height,
                               dialog, index);
  if (!w) return Report(bds, kMsgDialogBoxWindowCreationFailed, nullptr);
  // Must be set before the loading below, which reaches the list through the control record.
  c->hwnd = w;
  SetControlFont(w, c);
  DWORD ex = 0;
  if (c->style & CS_GRID_LINES) ex |= LVS_EX_GRIDLINES;
  if (c->style & CS_FULL_ROW_SELECT) ex |= LVS_EX_FULLROWSELECT;
  if (c->style & CS_CHECK_BOXES) ex |= LVS_EX_CHECKBOXES;
  if (ex) SendMessageW(w, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
  // An error may already be set on entry. Remembering it lets the check after loading fail the
  // creation for a different error alone.
  uint16_t saved = bds->error.err;
  bool loaded = false;
  if (c->text_ansi && c->text_ansi[0]) {
    loaded = LoadFromText(bds, c, c->text_ansi) != 0;
  } else {
    uint16_t before = bds->error.err;
    int var = find_var(bds, c->variable, 0);
    // Looking up a variable that does not exist must not count as an error here; that case is
    // shown inside the list instead.
    bds->error.err = before;
    ValueCell cell{};
    bool made = false;
    if (var != kNoVar && ArrayValue(bds, &bds->vars.var_table[var].cell, &cell, &made)) {
      MyArray *array = LiveArray(cell.text);
      if (array && array->ndims) loaded = Load(bds, c, &cell, c->variable) != 0;
      // The rows are copies by now, so an array made from a COM array is no longer needed.
      ReleaseMadeArray(bds, &cell, made);
    }
  }
  // Nothing was loaded, yet nothing failed: the list explains itself in four rows of a single
  // column without a heading.
  if (!loaded && !bds->error.err) {
    InsertColumns(bds, c, 1, nullptr);
    const std::wstring lines[4] = {L"Error:", ScriptTextToWide(bds, c->variable), L"not defined or", L"not an array with elements."};
    for (int i = 0; i < 4; ++i) SetItem(w, i, 0, lines[i], true);
  }
  if (bds->error.err && bds->error.err != saved) return 0;
  // A variable that does not exist yet is created holding an empty array.
  if (!DialogVarExists(bds, c->variable)) {
    ValueCell made{};
    if (CreateMyArray(bds, &made, 0, 0, 0, 0, 0, 0, 2) < 0) return Report(bds, kMsgErrorAccessingArrayData, c->variable);
    AddArrayReference(bds, &made);
    if (!SetVar(bds, c->variable, LiveArray(made.text), 0, SETVAR_ARRAY)) return 0;
  }
  if (c->text_color != COLORREF(-1) || c->back_color != COLORREF(-1)) ReportViewApplyColors(c);
  SubclassControl(dlg, c, w, ReportViewSubclassProc);
  return 1;
}

// A colour of -1 means not set and is replaced by the system's window colour. The background goes
// to both the list and the text cells, which would otherwise be painted differently. The colour
// messages do not repaint, hence the invalidation.
void ReportViewApplyColors(const DialogControl *c) {
  COLORREF back = c->back_color != COLORREF(-1) ? c->back_color : GetSysColor(COLOR_WINDOW);
  COLORREF text = c->text_color != COLORREF(-1) ? c->text_color : GetSysColor(COLOR_WINDOWTEXT);
  SendMessageW(c->hwnd, LVM_SETBKCOLOR, 0, LPARAM(back));
  SendMessageW(c->hwnd, LVM_SETTEXTBKCOLOR, 0, LPARAM(back));
  SendMessageW(c->hwnd, LVM_SETTEXTCOLOR, 0, LPARAM(text));
  InvalidateRect(c->hwnd, nullptr, TRUE);
}

// Stores the selected rows, not the whole content, as a new array in the control's variable. A
// control that is not a usable report list leaves the variable as it was and still counts as
// success.
int ReportViewStoreToVar(BDS *bds, DialogInstance *, DialogControl *c) {
  if (!ReportViewUsable(c)) return 1;
  ValueCell made{};
  if (!RowsToArray(bds, c, 2, nullptr, &made)) return 0;
  AddArrayReference(bds, &made);
  return SetVar(bds, c->variable, LiveArray(made.text), 0, SETVAR_ARRAY);
}

// Answers 1 with result filled, 0 on a failure, and -1 for a request that is not served here.
int ReportViewGetRequest(BDS *bds, DialogInstance *, DialogControl *c, int request, ValueCell *value,
                         ExprCell *result) {
  std::wstring text;
  switch (request) {
    case kRequestCheck: case kRequestFindRows: {
      if (!value) return DialogReportError(bds, kMsgWrongNumberArgumentsFunction, nullptr, "or missing parenthesis"), 0;
      if (!TextOf(bds, value, &text)) return Report(bds, kMsgVariableCouldNotConvertedUnicode, nullptr);
      if (request == kRequestFindRows) {
        // Here the TAB-separated pieces are independent texts to look for, not a path: "A", TAB,
        // "B" gives the rows reading A as well as those reading B.
        std::vector<std::wstring> pieces = SplitTabs(text);
        return RowsToArray(bds, c, 0, &pieces, &result->v);
      }
      int row = ReportViewFollowPath(c->hwnd, text);
      // A row that was not found counts as unchecked, so the answer is "0" and not an error.
      UINT image = row < 0 ? 0 : UINT(SendMessageW(c->hwnd, LVM_GETITEMSTATE, WPARAM(row), LVIS_STATEIMAGEMASK)) >> 12;
      WideResult(bds, result, image == 2 ? L"1" : L"0");
      return 1;
    }
    case kRequestItems: return RowsToArray(bds, c, 0, nullptr, &result->v);
    case kRequestSelection: return RowsToArray(bds, c, 2, nullptr, &result->v);
    case kRequestCheckedRows: return RowsToArray(bds, c, 3, nullptr, &result->v);
    case kRequestColumnHeaders:
      for (int k = 0; k < ColumnCount(c->hwnd); ++k) text += (k ? L"\t" : L"") + HeaderText(c->hwnd, k);
      WideResult(bds, result, text);
      return 1;
    case kRequestColumnWidths: case kRequestColumnAlignments:
      WideResult(bds, result, GetColumnValues(c, request == kRequestColumnWidths));
      return 1;
    case kRequestEditVeto:
      result->v.integer = c->list_flags & kReportEditVeto;
      result->v.flags = VAL_INT;
      return 1;
  }
  return -1;
}

namespace {

// What a REPORTVIEW's Set request takes: a text, an array or a text, or a
// number its handler converts.
enum ListArgument { kListText, kListArrayOrText, kListNumber };

// The arguments of one Set request, gathered so that all handlers share a signature. text and ansi
// refer to strings local to ReportViewSetRequest, so a handler must not keep the record or
// anything it refers to.
struct ListSetCall {
  BDS *bds;
  DialogControl *c;
  HWND list;
  int request;
  ValueCell *value;         // the array when is_array
  const char *value_name;
  bool is_array;
  const std::wstring &text;
  const std::string &ansi;  // the text in the script's code page
  int *answer;
};

struct ListSetRow {
  int request;
  ListArgument argument;
  int (*serve)(const ListSetCall &);  // 1 served, 0 with the error reported
};

// Flips the row's check box and answers the new state, 1 for checked. A path that leads nowhere,
// or a list without check boxes, leaves the answer at 0 without an error.
int ToggleRowCheck(const ListSetCall &s) {
  int row = ReportViewFollowPath(s.list, s.text);
  if (row < 0 || !(SendMessageW(s.list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES)) return 1;
  UINT image = UINT(SendMessageW(s.list, LVM_GETITEMSTATE, WPARAM(row), LVIS_STATEIMAGEMASK)) >> 12;
  UINT next = image == 1 ? 2 : 1;
  LVITEMW item{};
  // The mask confines the change to the check box bits, so selection and focus stay as they are.
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(next);
  SendMessageW(s.list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
  *s.answer = next == 2 ? 1 : 0;
  return 1;
}
int LoadRows(const ListSetCall &s) {
  *s.answer = s.is_array ? Load(s.bds, s.c, s.value, s.value_name) : LoadFromText(s.bds, s.c, s.ansi);
  // Success is judged by the error state; the result of the load itself goes back through answer.
  return s.bds->error.err ? 0 : 1;
}
// An empty text clears the whole selection and answers whether anything was selected. A path flips
// that one row and leaves the others alone.
int ToggleRowSelection(const ListSetCall &s) {
  HWND list = s.list;
  if (s.text.empty()) {
    int changed = 0;
    // Clearing a row does not upset the loop, because each search starts after the row just
    // handled.
    for (int r = -1; (r = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(r), LVNI_SELECTED))) >= 0;) {
      ListView_SetItemState(list, r, 0, LVIS_SELECTED);
      changed = 1;
    }
    *s.answer = changed;
    return 1;
  }
  int row = ReportViewFollowPath(list, s.text);
  if (row < 0) return 1;
  UINT now = UINT(SendMessageW(list, LVM_GETITEMSTATE, WPARAM(row), LVIS_SELECTED));
  ListView_SetItemState(list, row, now & LVIS_SELECTED ? 0 : LVIS_SELECTED, LVIS_SELECTED);
  *s.answer = 1;
  return 1;
}
int ShowRow(const ListSetCall &s) {
  int row = ReportViewFollowPath(s.list, s.text);
  *s.answer = row < 0 ? 0 : int(SendMessageW(s.list, LVM_ENSUREVISIBLE, WPARAM(row), FALSE));
  return 1;
}
// Appends the rows of an array, or one row of TAB-separated fields. Row 0 of the array is added as
// data even with CS_HEADER_ROW_IN. The number of columns stays fixed: with 3 columns, a fourth
// field is ignored and missing ones stay empty.
int AddRows(const ListSetCall &s) {
  BDS *bds = s.bds;
  int columns = ColumnCount(s.list);
  if (s.is_array) {
    const MyArray *array = UsableArray(bds, s.value, s.value_name);
    if (!array) return 0;
    int from_array = array->ndims == 2 ? int(array->dims[1]) : 1;
    if (!AppendRows(bds, s.c, array, 0, from_array < columns ? from_array : columns, s.value_name)) return 0;
  } else {
    std::vector<std::wstring> fields = SplitTabs(s.text);
    // SplitTabs gives no piece for an empty text; the empty field makes it add a blank row.
    if (fields.empty()) fields.push_back(L"");
    int at = int(SendMessageW(s.list, LVM_GETITEMCOUNT, 0, 0));
    for (size_t k = 0; k < fields.size() && int(k) < (columns ? columns : 1); ++k) {
      if (fields[k].size() > 2049) return Report(bds, kMsgCharacterStringTooLong2048Chars, nullptr);
      if (!SetItem(s.list, at, int(k), k ? fields[k] : TrimEnd(fields[k]), k == 0)) {
        std::string field = WideToScriptText(bds, fields[k].c_str());
        return DialogReportError(bds, kMsgDialogControlRefusedAcceptValues, nullptr, field.c_str()), 0;
      }
    }
  }
  // Rows are appended at the end, so a sorted list is sorted again by the column last used.
  if (Sorted(s.c)) SortColumn(bds, s.c, s.c->sort_column);
  *s.answer = 1;
  return bds->error.err ? 0 : 1;
}
// An empty text removes all rows, a path the one it leads to. The answer comes from comparing the
// row counts, so it is 0 for an unknown path and for a list that was already empty.
int RemoveRows(const ListSetCall &s) {
  int before = int(SendMessageW(s.list, LVM_GETITEMCOUNT, 0, 0));
  if (s.text.empty()) SendMessageW(s.list, LVM_DELETEALLITEMS, 0, 0);
  else if (int row = ReportViewFollowPath(s.list, s.text); row >= 0) SendMessageW(s.list, LVM_DELETEITEM, WPARAM(row), 0);
  *s.answer = int(SendMessageW(s.list, LVM_GETITEMCOUNT, 0, 0)) < before ? 1 : 0;
  return 1;
}
// Headings are set from the left. Three pieces for two columns set both and answer 0; fewer pieces
// leave the remaining headings unchanged.
int SetHeaders(const ListSetCall &s) {
  std::vector<std::wstring> pieces = SplitTabs(s.text);
  int columns = ColumnCount(s.list);
  int ok = 1;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (pieces[k].size() > 2048) return Report(s.bds, kMsgCharacterStringTooLong2048Chars, nullptr);
    if (int(k) >= columns) { ok = 0; break; }
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT;
    col.pszText = const_cast<wchar_t *>(pieces[k].c_str());
    if (!SendMessageW(s.list, LVM_SETCOLUMNW, WPARAM(k), reinterpret_cast<LPARAM>(&col))) ok = 0;
  }
  *s.answer = ok;
  return 1;
}
int SetColumnValues(const ListSetCall &s) {
  *s.answer = ColumnValues(s.bds, s.c, s.request == kRequestColumnWidths, s.ansi);
  // A new alignment is not drawn for the rows already on the screen until they are repainted.
  if (s.request == kRequestColumnAlignments) InvalidateRect(s.list, nullptr, TRUE);
  return s.bds->error.err ? 0 : 1;
}
// Adds the column at the right end, so the indexes of the others do not change. It gets its width
// in a second step, where the list view sizes it to its heading; as the last column it also takes
// the remaining room.
int AddColumn(const ListSetCall &s) {
  LVCOLUMNW col{};
  col.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM;
  col.fmt = LVCFMT_LEFT;
  col.pszText = const_cast<wchar_t *>(s.text.c_str());
  int at = ColumnCount(s.list);
  col.iSubItem = at;
  *s.answer = SendMessageW(s.list, LVM_INSERTCOLUMNW, WPARAM(at), reinterpret_cast<LPARAM>(&col)) >= 0 ? 1 : 0;
  if (*s.answer) SendMessageW(s.list, LVM_SETCOLUMNWIDTH, WPARAM(at), LVSCW_AUTOSIZE_USEHEADER);
  return 1;
}
// Converts a copy of the cell, so the value passed in keeps its type.
bool NumberOf(const ListSetCall &s, int32_t *n) {
  ValueCell copy = *s.value;
  if (!CellToInt(s.bds, &copy, 1))
    return DialogReportError(s.bds, kMsgDialogExpectingNumericValueParameter, nullptr, nullptr), false;
  *n = copy.integer;
  return true;
}
int RemoveColumn(const ListSetCall &s) {
  int32_t n = 0;
  if (!NumberOf(s, &n)) return 0;
  // Columns count from 1 here. The first is refused; it holds the texts that paths and searches
  // match on.
  if (n < 2 || n > ColumnCount(s.list)) {
    std::string detail = "--> " + std::to_string(n);
    return DialogReportError(s.bds, kMsgDialogInvalidColumnNumber, detail.c_str(), nullptr), 0;
  }
  DialogControl *c = s.c;
  // Keeps sort_column, which counts from 0, on the same column. If it is 3, removing column 2
  // makes it 2, while removing column 4, the sorted one itself, sets it back to 0.
  if (c->sort_column == n - 1) c->sort_column = 0;
  else if (c->sort_column > n - 1) --c->sort_column;
  *s.answer = int(SendMessageW(s.list, LVM_DELETECOLUMN, WPARAM(n - 1), 0));
  return 1;
}
// The answer is the previous setting. ReportViewNotify reads the flag at the end of a label edit
// and clears it, so a veto holds for one edit.
int SetEditVeto(const ListSetCall &s) {
  int32_t n = 0;
  if (!NumberOf(s, &n)) return 0;
  *s.answer = s.c->list_flags & kReportEditVeto;
  s.c->list_flags = (s.c->list_flags & ~kReportEditVeto) | (n ? kReportEditVeto : 0);
  return 1;
}

// Ties each Set request to the kind of value it takes and its handler. A request without a row
// here is answered with -1.
const ListSetRow kListSetRows[] = {
    {kRequestCheck, kListText, ToggleRowCheck},
    {kRequestItems, kListArrayOrText, LoadRows},
    {kRequestSelection, kListText, ToggleRowSelection},
    {kRequestFirstVisible, kListText, ShowRow},
    {kRequestAddItem, kListArrayOrText, AddRows},
    {kRequestRemoveItem, kListText, RemoveRows},
    {kRequestColumnHeaders, kListText, SetHeaders},
    {kRequestColumnWidths, kListText, SetColumnValues},
    {kRequestAddColumn, kListText, AddColumn},
    {kRequestRemoveColumn, kListNumber, RemoveColumn},
    {kRequestEditVeto, kListNumber, SetEditVeto},
    {kRequestColumnAlignments, kListText, SetColumnValues},
};

}  // namespace

// Looks up the request, converts the value to the kind its row asks for, then calls the handler.
// Answers 1 when served, 0 with the error reported, and -1 for a request that is not in the table.
int ReportViewSetRequest(BDS *bds, DialogInstance *, DialogControl *c, int request, ValueCell *value,
                         const char *value_name, int *answer) {
  const ListSetRow *row = nullptr;
  for (const ListSetRow &r : kListSetRows)
    if (r.request == request) row = &r;
  // A request it does not take still converts its value first.
  ListArgument argument = row ? row->argument : kListText;
  std::wstring text;
  ValueCell array_value{};
  bool made = false;
  bool wants_array = argument == kListArrayOrText;
  bool is_array = wants_array && ArrayValue(bds, value, &array_value, &made);
  // A COM array that could not be converted must not fall through to the text conversion.
  if (!is_array && wants_array && value && (value->flags & VAL_VARIANT) && (V_VT(&value->variant) & VT_ARRAY))
    return Report(bds, kMsgVariableNotArray, value_name);
  if (!is_array && argument != kListNumber && !TextOf(bds, value, &text))
    return Report(bds, kMsgVariableCouldNotConvertedUnicode, value_name);
  // Frees the converted array once the handler has returned, on each path from here on. The
  // returns above need no release, because is_array is false there and nothing was made.
  struct Release {
    BDS *bds;
    ValueCell *cell;
    bool made;
    ~Release() { ReleaseMadeArray(bds, cell, made); }
  } release{bds, &array_value, made};
  std::string ansi = WideToScriptText(bds, text.c_str());
  *answer = 0;
  if (!row) return -1;
  return row->serve(
      ListSetCall{bds, c, c->hwnd, request, is_array ? &array_value : value, value_name, is_array, text, ansi, answer});
}

// Turns the list's notifications into calls of the dialog procedure for the events that are
// switched on. The procedure can close the dialog, so after a call answering CALL_CLOSED the
// control must not be touched again.
LRESULT ReportViewNotify(DialogInstance *dlg, HWND dialog, int index, NMHDR *header) {
  DialogControl *c = dlg->controls[index];
  if (!ReportViewUsable(c)) return 0;
  BDS *bds = dlg->bds;
  // Passes a text to the dialog procedure and answers whether the dialog is still open. The text's
  // memory lasts for that call only. Running out of memory also gives false.
  auto deliver = [&](int event, const std::wstring &text) {
    ValueCell data{};
    data.wide = HeapStringCopyW(bds, text.c_str(), uint32_t(text.size()));
    if (!data.wide) return DialogReportError(bds, kMsgMemoryAllocationFailureOutMemoryStrings, nullptr, nullptr), false;
    data.flags = VAL_UNICODE;
    bool open = CallDialogProcedure(bds, dlg, dialog, event, index, &data) != CALL_CLOSED;
    ClearValueCell(bds, &data, 0, CELL_RAW);
    return open;
  };
  switch (header->code) {
    case LVN_BEGINLABELEDITW: case LVN_BEGINLABELEDITA:
      // FALSE lets the edit begin.
      return FALSE;
    case LVN_ENDLABELEDITW: {
      auto *info = reinterpret_cast<NMLVDISPINFOW *>(header);
      if (DialogEventOn(dlg, EV_LABEL_EDIT)) {
        // The text is null when the user abandoned the edit; the procedure is then given the row's
        // present text.
        std::wstring text = info->item.pszText ? info->item.pszText : ReportViewRowText(c->hwnd, info->item.iItem);
        if (!deliver(EV_LABEL_EDIT, text)) return FALSE;
      }
      // Read after the call above, since the procedure sets the veto while handling the event.
      // Returning FALSE makes the list drop the new text.
      bool veto = c->list_flags & kReportEditVeto;
      c->list_flags &= ~kReportEditVeto;
      return veto ? FALSE : TRUE;
    }
    case LVN_COLUMNCLICK: {
      auto *info = reinterpret_cast<NMLISTVIEW *>(header);
      if (DialogEventOn(dlg, EV_COLUMN_CLICK)) {
        ValueCell data{};
        data.flags = VAL_INT;
        // The procedure counts columns from 1, so a click on the first heading arrives as 1.
        data.integer = info->iSubItem + 1;
        if (CallDialogProcedure(bds, dlg, dialog, EV_COLUMN_CLICK, index, &data) == CALL_CLOSED) return 0;
      }
      // The list is sorted after the procedure has returned, so the procedure still sees the old
      // order.
      if (Sorted(c)) SortColumn(bds, c, info->iSubItem);
      return 0;
    }
    case LVN_ITEMCHANGED: {
      auto *info = reinterpret_cast<NMLISTVIEW *>(header);
      if (info->iItem < 0 || !(info->uChanged & LVIF_STATE)) return 0;
      // Reports a row when it becomes selected, not when it loses the selection.
      if (DialogEventOn(dlg, EV_ROW_SELECT) && (info->uNewState & LVIS_SELECTED) &&
          !(info->uOldState & LVIS_SELECTED)) {
        deliver(EV_ROW_SELECT, ReportViewRowText(c->hwnd, info->iItem));
      } else if (DialogEventOn(dlg, EV_ROW_CHECK) &&
                 (SendMessageW(c->hwnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES)) {
        UINT old_image = (info->uOldState & LVIS_STATEIMAGEMASK) >> 12, new_image = (info->uNewState & LVIS_STATEIMAGEMASK) >> 12;
        // A newly inserted row goes from image 0 to 1 as it gets its check box. Requiring an old
        // image other than 0 keeps that from being reported as a click; 1 to 2 and 2 to 1 are real
        // changes.
        if (old_image != new_image && old_image && (new_image == 1 || new_image == 2))
          deliver(EV_ROW_CHECK, ReportViewRowText(c->hwnd, info->iItem));
      }
      return 0;
    }
    case NM_DBLCLK: {
      auto *info = reinterpret_cast<NMITEMACTIVATE *>(header);
      // The item is -1 when the double click landed outside the rows.
      if (DialogEventOn(dlg, EV_ROW_DOUBLE) && info->iItem >= 0)
        deliver(EV_ROW_DOUBLE, ReportViewRowText(c->hwnd, info->iItem));
      return 0;
    }
  }
  return 0;
}
