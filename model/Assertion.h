// Preconditions that callers guarantee; ordinary input never breaks one. A broken one is a
// programming error: it is named and the program ends. It lives in the model, not below it,
// because the failure goes into backup.log, whose writer is the model's.
#pragma once

[[noreturn]] void AssertionFailed(const char* expression, const char* sourceFile);

#define QV_REQUIRE(expr) ((expr) ? (void)0 : AssertionFailed(#expr, __FILE__))
