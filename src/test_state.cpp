#include "test_state.h"

test_state state;
