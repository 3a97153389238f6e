/* The two pieces of machine code behind DllCall (i686): the call of a DLL
   function with its arguments pushed as native stack words, and the entry
   of a DLL callback, which a callback's thunk jumps to. */
        .intel_syntax noprefix
        .text

/* void ZylNativeCall(NativeCall *call), cdecl.
   NativeCall: +0 entry, +4 words, +8 word count, +12 float result wanted,
   +16 EAX, +20 EDX, +24 ST(0) as a double, +32 ESP before the pushes,
   +36 ESP after the call. The words are pushed from the last to the first,
   so the first lies at the lowest address; whatever the function leaves on
   the stack or removes from it, ESP is put back from the frame. */
        .globl  _ZylNativeCall
        .def    _ZylNativeCall; .scl 2; .type 32; .endef
_ZylNativeCall:
        push    ebp
        mov     ebp, esp
        push    ebx
        push    esi
        push    edi
        mov     ebx, [ebp+8]
        mov     ecx, [ebx+8]
        mov     esi, [ebx+4]
        mov     [ebx+32], esp
1:      test    ecx, ecx
        jz      2f
        dec     ecx
        push    dword ptr [esi+ecx*4]
        jmp     1b
2:      call    dword ptr [ebx]
        mov     ecx, esp
        mov     ebx, [ebp+8]
        mov     [ebx+16], eax
        mov     [ebx+20], edx
        mov     [ebx+36], ecx
        cmp     dword ptr [ebx+12], 0
        je      3f
        fstp    qword ptr [ebx+24]
3:      lea     esp, [ebp-12]
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        ret

/* The callback entry: EAX holds the record's memory handle, the stack the
   native caller's return address and its arguments. The executor
   (int32_t DllCallbackExecute(HGLOBAL, const void *args, CallbackAnswer *),
   cdecl) fills the answer: +0 the double result, +8 1 when it goes back in
   ST(0), +12 the bytes of arguments to remove (0 for a cdecl caller). */
        .globl  _ZylCallbackEntry
        .def    _ZylCallbackEntry; .scl 2; .type 32; .endef
_ZylCallbackEntry:
        push    ebp
        mov     ebp, esp
        sub     esp, 16
        lea     ecx, [ebp+8]
        lea     edx, [ebp-16]
        push    edx
        push    ecx
        push    eax
        call    _DllCallbackExecute
        add     esp, 12
        cmp     dword ptr [ebp-8], 0
        je      1f
        fld     qword ptr [ebp-16]
1:      mov     ecx, [ebp-4]
        leave
        pop     edx
        add     esp, ecx
        jmp     edx
