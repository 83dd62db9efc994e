#include "app/Kuraban.h"

UINT SchedulerThread(LPVOID) { return 0; }

