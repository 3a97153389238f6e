// The COM adapter: OLE initialisation per instance, and the Object
// functions that create, bind, type and close objects. Each script function
// builds a CResultVar for its result, calls the adapter and moves the result
// into the caller's result cell.
#pragma once
#include <windows.h>
#include "com/result_var.h"
#include "engine/core/bds.h"

// Bits of BDS com_host_flags.
enum : uint32_t {
  kComOleInitialised = 1,  // this instance called OleInitialize (on thread ole_thread)
  kComHostOwner = 2,       // set by the host: COM is the host's, never initialised here
};

class CComAdapter {
 public:
  virtual ~CComAdapter() = default;
  bool EnsureOleInit(BDS *bds);
  void Terminate(BDS *bds);
  void CreateObject(BDS *bds, const wchar_t *class_name, const wchar_t *server, CResultVar &result);
  void GetObject(BDS *bds, const wchar_t *name, const wchar_t *class_name, CResultVar &result);
  void ObjectType(BDS *bds, VARTYPE type, CResultVar &value, CResultVar &result);
  long InitCount() const { return init_count_; }

 private:
  long init_count_ = 0;  // OleInitialize calls of all instances not yet undone
};

CComAdapter &TheComAdapter();

// Moves a result into the caller's result cell, which then owns it whole.
void DetachResult(CResultVar &result, ExprCell *destination);

// A name that is bound as a moniker ("://" inside, or one of the bare
// provider names such as "winmgmts:").
bool IsMonikerName(const wchar_t *name);

// The Object functions, in the dispatchers' calling forms.
int FnObjectCreate(BDS *bds, const wchar_t *class_name, const wchar_t *server, ExprCell *result);
int FnObjectGet(BDS *bds, ExprCell *result);
int FnObjectOpen(BDS *bds, ExprCell *result, const char *name);
int FnObjectAccess(BDS *bds, ExprCell *result, const char *name, int create);
int FnObjectClose(BDS *bds, ExprCell *result, ExprCell *object);
int FnObjectType(BDS *bds, ExprCell *result);
int FnObjectConstantsGet(BDS *bds, ExprCell *object, ExprCell *result);
int FnObjectConstToArray(BDS *bds, ExprCell *object, ExprCell *result);
int FnObjectEventAdd(BDS *bds, ExprCell *object, const char *event, const char *udf, ExprCell *result);
int FnObjectEventRemove(BDS *bds, ExprCell *object, const char *event, ExprCell *result);
