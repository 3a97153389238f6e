// The .NET host: one runtime per process (CDotNet), started on first need
// with its application domain "KqAppDomain" and the domain's "mscorlib", the
// options that shape the load, the type search over the domain's assemblies,
// and the .NET script functions ObjectClrOption, ObjectClrNew, ObjectClrType.
//
// Every instance that uses the host holds a reference on it; the host goes
// with the last instance that ends, not with the first.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include "com/result_var.h"
#include "engine/core/bds.h"

class CClrDispatch;

class CDotNet {
 public:
  CDotNet() = default;
  CDotNet(const CDotNet &) = delete;
  CDotNet &operator=(const CDotNet &) = delete;
  virtual ~CDotNet();

  // Options that shape the load: refused (1849) once the runtime is loaded;
  // an empty text clears the setting. 1, or 0 with err set.
  int SetVersion(BDS *bds, const wchar_t *text);
  int SetAppBase(BDS *bds, const wchar_t *text);
  // Loads and starts the runtime once; a failure leaves it unloaded, so the
  // next call tries the whole load again. 1, or 0 with err set.
  int Initialize(BDS *bds);
  // Loads an assembly by its simple or display name into the domain.
  int LoadAssembly(BDS *bds, const wchar_t *name);
  // The first of the domain's assemblies that knows the full type name
  // (exact case). S_OK with no type when none knows it.
  HRESULT FindType(const wchar_t *name, IUnknown **assembly, IUnknown **type);
  // ObjectClrNew's work: a wrapper over a new object of the type (or over
  // the type alone when it cannot be instantiated). 1, or 0 with err set.
  int CreateClassInstance(BDS *bds, const wchar_t *name, CResultVar **args, int count, CClrDispatch **out);
  // ObjectClrType's work: a wrapper (VT_DISPATCH) when the runtime is loaded
  // and the value is an object, else a typed value (VT_UNKNOWN).
  int CreateCastObject(BDS *bds, const wchar_t *name, const VARIANT &value, VARIANT *out);

  bool Initialised() const { return initialised_ != 0; }
  IUnknown *Domain() const { return domain_; }
  IUnknown *Mscorlib() const { return mscorlib_; }
  const wchar_t *Version() const { return version_; }
  const wchar_t *AppBase() const { return app_base_; }

 private:
  int SetText(BDS *bds, wchar_t **slot, const wchar_t *text);
  HRESULT Load();
  void FailInitialize(BDS *bds, HRESULT hr);

  uint32_t initialised_ = 0;
  bool bound_ = false;           // the provider holds a bound runtime (stopped at the end)
  IUnknown *domain_ = nullptr;   // "KqAppDomain"
  IUnknown *mscorlib_ = nullptr; // its "mscorlib"
  wchar_t *version_ = nullptr;
  wchar_t *app_base_ = nullptr;
};

// The thread on which the runtime was started; -1 while none is loaded. The
// object wrappers answer on that thread only.
extern DWORD ClrOwnerThreadId;
// An empty vector of VT_UNKNOWN, for calls that need an empty type list;
// lives with the host.
extern SAFEARRAY *ClrNoArguments;

// The host, made on first use; the instance takes its reference. None when
// it cannot be made (callers store 1129).
CDotNet *GetDotNet(BDS *bds);
// The host when one exists; never makes one.
CDotNet *GetDotNetInstance();
// The instance's end: drops its reference, and the host goes with the last.
void ReleaseDotNet(BDS *bds);
// Instances that hold a reference on the host.
long DotNetUsers();

// Reports the COM error record of this thread, when there is one, under the
// title "CLR Error".
void ReportClrErrorRecord(BDS *bds);

// The script functions, in the dispatchers' calling forms.
int FnObjectClrOption(BDS *bds, const wchar_t *option, ExprCell *value);
int FnObjectClrNew(BDS *bds, const wchar_t *type_name, ExprCell *first_arg, int arg_count, ExprCell *result);
int FnObjectClrType(BDS *bds, const wchar_t *type_name, ExprCell *value, ExprCell *result);
