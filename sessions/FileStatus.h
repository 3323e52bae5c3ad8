// The status codes live with the summary that reports them.
#pragma once
#include "sessions/SessionSummary.h"
