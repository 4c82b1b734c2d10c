// The least an SDL and OpenGL program does to show one frame full screen:
// opens a borderless window of the screen's size with a double-buffered
// context, clears, swaps and closes. The start-up benchmark
// (start_cost.cpp) times whole runs of the program against it; nothing of
// the program's own layer is linked.
//
// Usage: bare_gl_window   (under an X server)
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_gl_window: %s\n", SDL_GetError());
    return 1;
  }
  int status = 1;
  SDL_DisplayMode mode;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
    window = SDL_CreateWindow("bare_gl_window", 0, 0, mode.w, mode.h,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
  if (window != nullptr) context = SDL_GL_CreateContext(window);
  if (context != nullptr) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    status = 0;
  } else {
    std::fprintf(stderr, "bare_gl_window: %s\n", SDL_GetError());
  }
  if (context != nullptr) SDL_GL_DeleteContext(context);
  if (window != nullptr) SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}
