#include "app_state.h"

SInt16 gBitsPerPixel = 32;
SInt16 gContextWidth = 640;
SInt16 gContextHeight = 480;
GDHandle ghTargetDevice = nullptr;
AGLContext gaglContext = nullptr;
GLuint gFontList = 0;
char gcstrMode[256] = "";
Rect gRectPort = {0, 0, 0, 0};
EventLoopTimerRef gTimer = nullptr;
UInt32 gSleepTime = 10;
Boolean gDone = false;
GLfloat gfScale = 1.0f;
