// The starting values of the instance record's parts; see bds.h. Request 1
// clears the record, then gives each part these values.
#include "engine/core/bds.h"
#include "engine/core/process_state.h"

// Only fields whose start matters are written; others, such as cur_line_offset and last_value,
// keep the zeros of the cleared record.
void SetDefaults(RunState *run) {
  run->pending_line_err = 0;
  run->execute_error_mode = 0;
  run->in_loop = 0;
  run->script_path[0] = 0;
  run->callback_udf = -1;
}

void SetDefaults(FunctionRegistry *funcs) {
  // -1 stands for no block yet, since 0 is already a valid index into udf_blocks; udf_current uses
  // -1 the same way.
  funcs->udf_last_block = -1;
  funcs->udf_count = 0;
  funcs->udf_current = -1;
  funcs->in_udf_definition = funcs->udf_skip_definition = 0;
  funcs->udf_buffer_active = 1;
}

void SetDefaults(ErrorState *error) {
  error->cancel_mode = -1;
  error->errhandler_mode = 0;
  error->force_continue = 0;
  // The handle is overwritten, not freed, so running this on a record in use would lose the block
  // it names.
  error->err_info_mem = nullptr;
  error->err_text[0] = 0;
  error->cancel_handler_udf[0] = error->error_handler_udf[0] = 0;
}

void SetDefaults(RunOutcome *outcome) {
  outcome->final_offset = -1;
  outcome->final_buffer = nullptr;
  outcome->final_udf = -1;
}

void SetDefaults(RunSettings *s) {
  s->dialog_setting_4 = 1;
  s->dialog_setting_33 = 1;
  s->dde_timeout = 3000;
  // Each delimiter has an ANSI and a wide twin that must hold the same character.
  s->listbox_delim = '\t';
  s->listbox_delim_w = L'\t';
  s->winlist_delim = '\t';
  s->winlist_delim_w = L'\t';
  s->file_delim = '\t';
  s->file_delim_w = L'\t';
  s->sendkey_delay = 25;
  s->sendkey_setting_43 = 1;
  s->sendkey_setting_45 = 1;
  s->window_setting_46 = 9;
  s->dialog_setting_49a = 0;
  s->dialog_setting_49b = 1;
  s->run_setting_51 = 32;
  s->last_process_word = 99999;
  s->read_share_mode = 1;
  s->write_share_mode = 0;
  s->four_digit_year = 1;
  // Reads g_platform, so the platform flags must be filled in before this runs.
  s->display_setting_52 = g_platform.new_shell ? 1 : 0;
  s->file_time_field = 0;
  s->line_terminator = 1;
  s->com_host_flags = s->dialog_host_flags = 0;
  s->read_buffer_size = -2;
  s->window_wait_setting = 500;
  s->post_command_delay = 100;
  s->input_idle_timeout = 10000;
  s->dialog_pos_x = s->dialog_pos_y = -1;
  s->include_bits = 3;
  s->pump_flags = 0;
  s->mask_match_mode = 0;
  s->code_page = 0;
  s->registry_view = g_platform.win64 ? 2 : 0;
  s->ic78_word = -1;
  // With neither flag set, both methods keep the 0 from clearing; on win2000_up they become 5 and
  // 4.
  if (g_platform.win98_or_me) {
    s->fg_method_activate = s->fg_method_dialog = 3;
  } else if (g_platform.win2000_up) {
    s->fg_method_activate = 5;
    s->fg_method_dialog = 4;
  }
}

void SetDefaults(DebugState *debug) {
  debug->trace_mode = 0;
  debug->trace_file[0] = debug->trace_last_line[0] = 0;
}

void SetDefaults(QuietMode *quiet) {
  quiet->quiet_mode = 0;
  quiet->error_log_name[0] = 0;
  quiet->msg_buf_text[0] = quiet->msg_buf_caption[0] = 0;
}

// heap_base, heap_commit and the append fields are left as they were.
void SetDefaults(HeapState *heap) {
  heap->heap_top = 0;
  heap->heap_desc = nullptr;
}

// Needs a cleared record, because fields not assigned here or in the overloads rely on being 0.
// Each overload writes only its own part, so the calls do not depend on their order.
void SetPartDefaults(BDS *bds) {
  SetDefaults(&bds->funcs);
  SetDefaults(&bds->run);
  bds->vars.cur_segment = 0;
  bds->vars.segment_serial = 0;
  bds->parse.eval_state = 1;
  SetDefaults(&bds->error);
  SetDefaults(&bds->outcome);
  SetDefaults(&bds->settings);
  SetDefaults(&bds->debug);
  SetDefaults(&bds->quiet);
  SetDefaults(&bds->heap);
}
