/*
 * Counts the open handles of one process, with events and registry keys counted separately. It
 * fetches the handle list of the whole system from ntdll, keeps the entries of the wanted process
 * and learns the name of each object type by duplicating a handle of that type. If the functions
 * or the list cannot be had, the result is returned as it was constructed.
 */
#include "tests/support/handle_counts.h"

#include <winternl.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

HandleCounts CountHandles(DWORD processId) {
    HandleCounts c;
    // Mirrors the record the system call writes, so the order and width of the fields matter, even
    // of those not read here.
    struct Entry {
        void* Object;
        ULONG_PTR ProcessId;
        ULONG_PTR Handle;
        ULONG Access;
        USHORT CreatorBackTrace;
        USHORT ObjectType;
        ULONG Attributes;
        ULONG Reserved;
    };
    // Handles stands for the first of Count entries that follow one another in the buffer.
    struct List {
        ULONG_PTR Count;
        ULONG_PTR Reserved;
        Entry Handles[1];
    };
    using QuerySystem = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    using QueryObject = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
    // ntdll is loaded in every Windows process, so a plain lookup is enough and there is nothing
    // to free.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    const auto querySystem =
        reinterpret_cast<QuerySystem>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")));
    const auto queryObject =
        reinterpret_cast<QueryObject>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryObject")));
    if (!querySystem || !queryObject) return c;
    const ULONG kExtendedHandleInformation = 64;
    const ULONG kObjectTypeInformation = 2;
    const LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
    std::vector<char> buffer(1 << 20);
    LONG status;
    ULONG length = 0;
    // The list has no size known beforehand: the buffer doubles from 1 MB until the call fits, and
    // 64 MB is the last size tried.
    while ((status = querySystem(kExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                                 &length)) == kLengthMismatch &&
           buffer.size() < (64u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (status != 0) return c;
    HANDLE source = OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId);
    std::map<USHORT, std::wstring> typeNames;
    const List* list = reinterpret_cast<const List*>(buffer.data());
    // Keeps the loop inside the buffer whatever Count says: with 64-bit pointers, 1 MB holds
    // (1048576 - 16) / 40 = 26214 entries.
    const size_t fits = (buffer.size() - offsetof(List, Handles)) / sizeof(Entry);
    c.Handles = 0;
    for (ULONG_PTR i = 0; i < list->Count && i < fits; ++i) {
        const Entry& entry = list->Handles[i];
        if (entry.ProcessId != processId) continue;
        ++c.Handles;
        auto known = typeNames.find(entry.ObjectType);
        // Names are looked up once per type number, which spares a duplicate for every handle. If
        // the process could not be opened, handles are still counted, but not by type.
        if (known == typeNames.end() && source) {
            std::wstring name;
            HANDLE copy = nullptr;
            if (DuplicateHandle(source, reinterpret_cast<HANDLE>(entry.Handle), GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS)) {
                alignas(8) char info[1024];
                ULONG used = 0;
                if (queryObject(copy, kObjectTypeInformation, info, sizeof info, &used) == 0) {
                    // The type information begins with its name as a UNICODE_STRING, whose length
                    // is in bytes: "Event" has 10, so 5 characters.
                    const auto* text = reinterpret_cast<const UNICODE_STRING*>(info);
                    name.assign(text->Buffer, text->Length / sizeof(wchar_t));
                }
                CloseHandle(copy);
            }
            known = typeNames.emplace(entry.ObjectType, name).first;
        }
        if (known == typeNames.end()) continue;
        c.Events += known->second == L"Event";
        c.Keys += known->second == L"Key";
    }
    if (source) CloseHandle(source);
    return c;
}
