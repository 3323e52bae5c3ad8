// What a test program takes from the script that drives it: the script's environment, and the
// account of the FTP server it started.
#pragma once
#include <cstdlib>

#include "model/Gvariables.h"

namespace driver {

// The variable's value; the fallback ("" unless given) when the script did not set it.
inline String Env(const char* name, const String& fallback = "") {
    const char* v = std::getenv(name);
    return v ? String(v) : fallback;
}

// The script's server and account (QV_HOST, QV_USER, QV_PASS), reached straight (no modem, no
// proxy) in passive mode.
inline void UseDriverServer(GlobalVariables& s) {
    s.UseModem = false;
    s.UseProxy = false;
    s.PassiveMode = true;
    s.ServerHost = Env("QV_HOST");
    s.UserName = Env("QV_USER");
    s.AccountPassword = Env("QV_PASS");
}

}  // namespace driver
