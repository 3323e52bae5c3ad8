// Remote Access dialer: dials a phone-book-less entry (phone number, user,
// password) and hangs up the line it dialled. The dial runs to its end while
// the thread's window messages keep being served.
//
// A dial that neither connects nor fails within DialTimeoutMs (120 s) is
// hung up and raised as 190. Remote Access errors keep their own numbers
// (602 port already open, 633 port not available, 676 line busy, ...).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/NetCore.h"

enum TNetDialActions { netdialIdle, netdialConnect, netdialDisconnect };

// What the dialer needs of Remote Access, so tests can stand in for it.
class TNetDialBackend {
public:
    virtual ~TNetDialBackend() = default;
    // Starts dialling; reports through the callback (called on any thread)
    // once the line is up (error 0) or the dial failed (its error number).
    // Returns 0 or the error number of a dial that could not start.
    virtual uint32_t Dial(const std::string& phone, const std::string& user, const std::string& password,
                          std::function<void(uint32_t error)> done) = 0;
    // Hangs up the line of the last Dial (also one still dialling).
    virtual uint32_t HangUp() = 0;
    // The text Remote Access gives for an error number.
    virtual std::string ErrorText(uint32_t error) = 0;
};

// The real one, over RasDialA, RasHangUpA and RasGetConnectStatusA.
std::unique_ptr<TNetDialBackend> NewRasDialBackend();

class TNetDial {
public:
    using TErrorEvent = std::function<void(TNetDial* Sender, int32_t ErrorCode, const std::string& Description)>;

    TNetDial();
    explicit TNetDial(std::unique_ptr<TNetDialBackend> backend);
    ~TNetDial();

    std::string PhoneNumber;
    std::string User;
    std::string Password;
    uint32_t DialTimeoutMs = 120000;
    TErrorEvent OnError;

    void SetAction(TNetDialActions action);
    TNetDialActions Action() const { return FAction; }
    bool Connected() const { return FConnected; }
    void SetBackend(std::unique_ptr<TNetDialBackend> backend);

private:
    void Connect();
    void Disconnect();
    [[noreturn]] void Fail(int32_t code, const std::string& text);

    std::unique_ptr<TNetDialBackend> FBackend;
    TNetDialActions FAction = netdialIdle;
    bool FConnected = false;
};
