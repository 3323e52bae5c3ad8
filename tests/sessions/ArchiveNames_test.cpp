#include "tests/sessions/SessionDriver.inc"
