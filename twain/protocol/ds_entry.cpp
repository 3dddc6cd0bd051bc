// The source's one entry point: checks the caller, answers MSG_PROCESSEVENT and
// hands every other triplet to the dispatcher.
#include <new>

#include "twain/protocol/dispatch.h"
#include "twain/protocol/source_state.h"
#include "twain/protocol/trace.h"

namespace {

TW_UINT16 ProcessEvent(TW_MEMREF data) {
    TraceText("Process event message at source\r\n");
    auto* event = static_cast<TW_EVENT*>(data);
    if (event && event->pEvent && Session.DialogWindow &&
        IsDialogMessageA(Session.DialogWindow, static_cast<MSG*>(event->pEvent))) {
        TraceText("Process event Message directed to data source dialog\r\n");
        event->TWMessage = MSG_NULL;
        return TWRC_DSEVENT;
    }
    TraceText("Process event not ds event\r\n");
    return TWRC_NOTDSEVENT;
}

}  // namespace

extern "C" __declspec(dllexport) TW_UINT16 WINAPI DS_Entry(pTW_IDENTITY origin, TW_UINT32 group, TW_UINT16 dat,
                                                            TW_UINT16 msg, TW_MEMREF data) {
    // A call from anyone but the connected host changes nothing.
    if (!FromConnectedHost(origin)) return TWRC_FAILURE;
    if (msg == MSG_PROCESSEVENT) return ProcessEvent(data);
    if (group != DG_CONTROL && dat != DAT_STATUS) Session.ConditionCode = TWCC_SUCCESS;
    // Nothing is thrown at the host: memory that cannot be had is low memory.
    try {
        return DispatchTriplet(Triplet{origin, group, dat, msg, data});
    } catch (const std::bad_alloc&) {
        Session.ConditionCode = TWCC_LOWMEMORY;
    } catch (const std::exception&) {
        Session.ConditionCode = TWCC_BUMMER;
    }
    return TWRC_FAILURE;
}
