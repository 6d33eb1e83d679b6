#pragma once

// The program's icon group: the window class's icon and the program's own.
#define IDI_APP_ICON 101
