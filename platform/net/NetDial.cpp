/*
 * Dials Remote Access through a replaceable backend. TNetDial::SetAction allows one action at a
 * time and runs Connect or Disconnect. Connect starts the backend's asynchronous dial and waits,
 * serving messages, on an event that the backend's callback sets from any thread. Every failure
 * goes through Fail, which calls OnError and then throws ENetCore.
 */
#include "platform/net/NetDial.h"

#include <windows.h>
#include <ras.h>
#include <raserror.h>

#include <atomic>
#include <cstring>

#include "platform/net/NetSocket.h"

namespace {

class TRasDialBackend : public TNetDialBackend {
public:
    ~TRasDialBackend() override { HangUp(); }

    uint32_t Dial(const std::string& phone, const std::string& user, const std::string& password,
                  std::function<void(uint32_t)> done) override {
        // Any line left from an earlier Dial is hung up first, so FConn holds only one connection.
        HangUp();
        FDone = std::move(done);
        RASDIALPARAMSA params{};
        params.dwSize = sizeof params;
        CopyField(params.szPhoneNumber, sizeof params.szPhoneNumber, phone);
        CopyField(params.szUserName, sizeof params.szUserName, user);
        CopyField(params.szPassword, sizeof params.szPassword, password);
        params.dwCallbackId = reinterpret_cast<ULONG_PTR>(this);
        HRASCONN conn = nullptr;
        // Notifier type 2 makes Remote Access call Notify with dwCallbackId, which is this object,
        // as its first argument. The call returns once the dial has started.
        const DWORD r = RasDialA(nullptr, nullptr, &params, 2, reinterpret_cast<LPVOID>(&Notify), &conn);
        // The password copy on the stack is wiped as soon as Remote Access has it.
        SecureZeroMemory(params.szPassword, sizeof params.szPassword);
        FConn = conn;
        return r;
    }

    uint32_t HangUp() override {
        if (!FConn) return 0;
        const DWORD r = RasHangUpA(FConn);
        // The port is only free once the connection is gone; wait a little for it.
        RASCONNSTATUSA status{};
        status.dwSize = sizeof status;
        // Polls at most 60 times at 50 ms, so about 3 s, until the handle stops being valid.
        for (int i = 0; i < 60 && RasGetConnectStatusA(FConn, &status) != ERROR_INVALID_HANDLE; ++i) Sleep(50);
        FConn = nullptr;
        return r;
    }

    std::string ErrorText(uint32_t error) override {
        char buf[512] = {};
        // A nonzero result means Remote Access had no text, so a generic one with the number is
        // built instead.
        if (RasGetErrorStringA(error, buf, sizeof buf) != 0) return "Remote Access error " + std::to_string(error);
        return buf;
    }

private:
    static void CopyField(char* to, size_t size, const std::string& from) {
        std::memset(to, 0, size);
        // Copies at most size - 1 bytes, and the memset leaves the terminator. A 300-character
        // phone number in a 129-byte field keeps 128 characters.
        std::memcpy(to, from.data(), from.size() < size - 1 ? from.size() : size - 1);
    }

    // Returning 1 keeps notifications coming. Returning 0 after the final outcome stops them, so
    // FDone is called once per dial.
    static DWORD WINAPI Notify(ULONG_PTR id, DWORD, HRASCONN, UINT, RASCONNSTATE state, DWORD error, DWORD) {
        auto* self = reinterpret_cast<TRasDialBackend*>(id);
        if (error != 0) {
            self->FDone(error);
            return 0;
        }
        if (state == RASCS_Connected) {
            self->FDone(0);
            return 0;
        }
        if (state == RASCS_Disconnected) {
            self->FDone(ERROR_DISCONNECTION);
            return 0;
        }
        return 1;  // go on reporting
    }

    HRASCONN FConn = nullptr;
    std::function<void(uint32_t)> FDone;
};

// A manual-reset event plus the error it reports, shared between Connect and the backend callback.
struct TDialResult {
    HANDLE Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<uint32_t> Error{0};
    ~TDialResult() { CloseHandle(Event); }
};

}  // namespace

std::unique_ptr<TNetDialBackend> NewRasDialBackend() { return std::make_unique<TRasDialBackend>(); }

TNetDial::TNetDial() : FBackend(NewRasDialBackend()) {}

TNetDial::TNetDial(std::unique_ptr<TNetDialBackend> backend) : FBackend(std::move(backend)) {}

TNetDial::~TNetDial() = default;

void TNetDial::SetBackend(std::unique_ptr<TNetDialBackend> backend) { FBackend = std::move(backend); }

void TNetDial::Fail(int32_t code, const std::string& text) {
    if (OnError) OnError(this, code, text);
    throw ENetCore(code, text);
}

void TNetDial::SetAction(TNetDialActions action) {
    if (action == netdialIdle) return;
    // Guards against a second action started from a message served while a dial waits.
    if (FAction != netdialIdle) Fail(netcode::Busy, "A dial is already running");
    FAction = action;
    try {
        if (action == netdialConnect)
            Connect();
        else
            Disconnect();
    } catch (...) {
        // Reset on failure too, or every later action would be refused as busy.
        FAction = netdialIdle;
        throw;
    }
    FAction = netdialIdle;
}

void TNetDial::Connect() {
    if (PhoneNumber.empty()) Fail(netcode::BadArgument, "No phone number");
    // Shared ownership keeps the event alive for a callback that arrives after a timed-out Connect
    // has returned.
    auto result = std::make_shared<TDialResult>();
    const uint32_t started = FBackend->Dial(PhoneNumber, User, Password, [result](uint32_t error) {
        result->Error = error;
        SetEvent(result->Event);
    });
    // A dial that could not start is hung up anyway, in case a connection handle was left.
    if (started != 0) {
        const std::string text = FBackend->ErrorText(started);
        FBackend->HangUp();
        Fail(static_cast<int32_t>(started), text);
    }
    if (!NetPumpWait(result->Event, DialTimeoutMs, nullptr)) {
        FBackend->HangUp();
        Fail(netcode::DialTimeout, "The dial timed out");
    }
    // Read only after the event is set, and the callback stores Error before setting it.
    const uint32_t error = result->Error;
    if (error != 0) {
        const std::string text = FBackend->ErrorText(error);
        FBackend->HangUp();
        Fail(static_cast<int32_t>(error), text);
    }
    FConnected = true;
}

void TNetDial::Disconnect() {
    if (!FConnected) return;
    // Cleared before hanging up, so a failing hang-up still leaves the dialer not connected.
    FConnected = false;
    const uint32_t r = FBackend->HangUp();
    if (r != 0) Fail(static_cast<int32_t>(r), FBackend->ErrorText(r));
}
