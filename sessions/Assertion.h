// Preconditions that callers guarantee. A failure names the expression and
// its unit, and ends the program.
#pragma once

[[noreturn]] void AssertionFailed(const char* expression, const char* unit);

#define QV_REQUIRE(expr, unit) ((expr) ? (void)0 : AssertionFailed(#expr, unit))
