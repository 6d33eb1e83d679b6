#include "tests/core/backend/backend_fixture.h"
