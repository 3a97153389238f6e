/* The import slots of the system libraries bound on first use (see
   system_imports.h). Each function gets the two symbols a load-time import
   would have: its slot __imp__Name@N, which starts out at a stub that hands
   the function's record to the binder, and the call thunk _Name@N for
   callers that do not import through the slot. A function called from the
   code that is not listed here fails the link of zyl.dll, so nothing is
   bound at load time by accident. */
        .text

/* Jumped to by a stub with the function's record on the stack, above the
   caller's return address and arguments: binds the slot and goes on to the
   function as if the caller had called it. ECX and EDX are kept for the
   function. */
        .globl  _ZylSystemImportStub
        .def    _ZylSystemImportStub; .scl 2; .type 32; .endef
_ZylSystemImportStub:
        pushl   %ecx
        pushl   %edx
        pushl   8(%esp)
        call    _ZylBindSystemImport@4
        popl    %edx
        popl    %ecx
        addl    $4, %esp
        jmp     *%eax

/* LIBRARY key, file: the library's name and its module once loaded. */
.macro  LIBRARY key, file
        .section .rdata$zyl_imports, "dr"
.Llibrary_name_\key:
        .asciz  "\file"
        .data
        .balign 4
.Llibrary_handle_\key:
        .long   0
.endm

/* IMPORT key, Name, N: the function Name of library key, with N bytes of
   arguments. */
.macro  IMPORT key, name, bytes
        .data
        .balign 4
        .globl  __imp__\name\()@\bytes
__imp__\name\()@\bytes:
        .long   .Lstub_\name
        .section .rdata$zyl_imports, "dr"
.Lname_\name:
        .asciz  "\name"
        .balign 4
.Lrecord_\name:
        .long   __imp__\name\()@\bytes, .Lname_\name, .Llibrary_name_\key, .Llibrary_handle_\key
        .text
        .globl  _\name\()@\bytes
_\name\()@\bytes:
        jmp     *__imp__\name\()@\bytes
.Lstub_\name:
        pushl   $.Lrecord_\name
        jmp     _ZylSystemImportStub
.endm
        LIBRARY ole32, ole32.dll
        LIBRARY oleaut32, oleaut32.dll
        LIBRARY shell32, shell32.dll
        LIBRARY winmm, winmm.dll
        LIBRARY mpr, mpr.dll
        LIBRARY crypt32, crypt32.dll

/* ole32.dll: COM and OLE */
        IMPORT  ole32, BindMoniker, 16
        IMPORT  ole32, CLSIDFromProgID, 8
        IMPORT  ole32, CLSIDFromString, 8
        IMPORT  ole32, CoCreateInstance, 20
        IMPORT  ole32, CoGetClassObject, 20
        IMPORT  ole32, CoInitialize, 4
        IMPORT  ole32, CoTaskMemAlloc, 4
        IMPORT  ole32, CoTaskMemFree, 4
        IMPORT  ole32, CoUninitialize, 0
        IMPORT  ole32, CreateBindCtx, 8
        IMPORT  ole32, CreateStreamOnHGlobal, 12
        IMPORT  ole32, GetErrorInfo, 8
        IMPORT  ole32, MkParseDisplayName, 16
        IMPORT  ole32, OleInitialize, 4
        IMPORT  ole32, OleLockRunning, 12
        IMPORT  ole32, OleUninitialize, 0

/* oleaut32.dll: OLE automation: BSTRs, VARIANTs, SAFEARRAYs, type libraries */
        IMPORT  oleaut32, CreateDispTypeInfo, 12
        IMPORT  oleaut32, DispCallFunc, 32
        IMPORT  oleaut32, DispGetIDsOfNames, 16
        IMPORT  oleaut32, DispInvoke, 32
        IMPORT  oleaut32, GetActiveObject, 12
        IMPORT  oleaut32, LHashValOfNameSys, 12
        IMPORT  oleaut32, LoadRegTypeLib, 20
        IMPORT  oleaut32, LoadTypeLibEx, 12
        IMPORT  oleaut32, OleCreateFontIndirect, 12
        IMPORT  oleaut32, OleLoadPicturePath, 24
        IMPORT  oleaut32, SafeArrayAccessData, 8
        IMPORT  oleaut32, SafeArrayCreate, 12
        IMPORT  oleaut32, SafeArrayCreateVector, 12
        IMPORT  oleaut32, SafeArrayDestroy, 4
        IMPORT  oleaut32, SafeArrayGetDim, 4
        IMPORT  oleaut32, SafeArrayGetElement, 12
        IMPORT  oleaut32, SafeArrayGetElemsize, 4
        IMPORT  oleaut32, SafeArrayGetLBound, 12
        IMPORT  oleaut32, SafeArrayGetUBound, 12
        IMPORT  oleaut32, SafeArrayGetVartype, 8
        IMPORT  oleaut32, SafeArrayLock, 4
        IMPORT  oleaut32, SafeArrayPutElement, 12
        IMPORT  oleaut32, SafeArrayUnaccessData, 4
        IMPORT  oleaut32, SafeArrayUnlock, 4
        IMPORT  oleaut32, SysAllocString, 4
        IMPORT  oleaut32, SysAllocStringLen, 8
        IMPORT  oleaut32, SysFreeString, 4
        IMPORT  oleaut32, SysStringLen, 4
        IMPORT  oleaut32, SystemTimeToVariantTime, 8
        IMPORT  oleaut32, VarBstrFromCy, 20
        IMPORT  oleaut32, VarCyFromStr, 16
        IMPORT  oleaut32, VarDateFromStr, 16
        IMPORT  oleaut32, VarDecFromStr, 16
        IMPORT  oleaut32, VariantChangeType, 16
        IMPORT  oleaut32, VariantClear, 4
        IMPORT  oleaut32, VariantCopy, 8
        IMPORT  oleaut32, VariantCopyInd, 8
        IMPORT  oleaut32, VariantInit, 4
        IMPORT  oleaut32, VariantTimeToSystemTime, 12

/* shell32.dll: the shell */
        IMPORT  shell32, FindExecutableW, 12
        IMPORT  shell32, ShellExecuteA, 24
        IMPORT  shell32, ShellExecuteExA, 4
        IMPORT  shell32, ShellExecuteExW, 4
        IMPORT  shell32, ShellExecuteW, 24
        IMPORT  shell32, SHGetDesktopFolder, 4

/* winmm.dll: multimedia: MCI, the mixer, sounds */
        IMPORT  winmm, mciGetErrorStringA, 12
        IMPORT  winmm, mciSendStringA, 16
        IMPORT  winmm, mixerClose, 4
        IMPORT  winmm, mixerGetControlDetailsA, 12
        IMPORT  winmm, mixerGetLineControlsA, 12
        IMPORT  winmm, mixerGetLineInfoA, 12
        IMPORT  winmm, mixerOpen, 20
        IMPORT  winmm, mixerSetControlDetails, 12
        IMPORT  winmm, sndPlaySoundA, 8

/* mpr.dll: network resources */
        IMPORT  mpr, WNetCloseEnum, 4
        IMPORT  mpr, WNetEnumResourceA, 16
        IMPORT  mpr, WNetOpenEnumA, 20

/* crypt32.dll: the certificate store */
        IMPORT  crypt32, CertCloseStore, 8
        IMPORT  crypt32, CertEnumCertificatesInStore, 8
        IMPORT  crypt32, CertFreeCertificateContext, 4
        IMPORT  crypt32, CertGetCertificateContextProperty, 16
        IMPORT  crypt32, CertGetEnhancedKeyUsage, 16
        IMPORT  crypt32, CertOpenStore, 20
        IMPORT  crypt32, CertSetCertificateContextProperty, 16
