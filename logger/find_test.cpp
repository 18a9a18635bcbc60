// Finding, browsing, changing and deleting stored QSOs, typed on the headless console.
#include <gtest/gtest.h>

#include "logger/find.h"
#include "logger/logger_fixture.h"
