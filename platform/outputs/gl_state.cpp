// GL state that the stereo part's own passes over the frame's pixels set
// alike: the quad of the emulated presentation and the self-check's
// reads. Each caller backs up and restores around it.
#include <GL/gl.h>

#include "outputs/outputs.h"

void GlDisableColourChanges(void) {
  // Fragment operations and texturing change a copied colour; lighting,
  // culling, texture coordinate generation and clipping would keep a drawn
  // quad from covering its rectangle.
  for (GLenum cap :
       {GL_ALPHA_TEST,    GL_BLEND,       GL_COLOR_LOGIC_OP,   GL_DEPTH_TEST,   GL_STENCIL_TEST,
        GL_FOG,           GL_DITHER,      GL_LIGHTING,         GL_CULL_FACE,    GL_TEXTURE_1D,
        GL_TEXTURE_2D,    GL_TEXTURE_3D,  GL_TEXTURE_CUBE_MAP, GL_SCISSOR_TEST, GL_TEXTURE_GEN_S,
        GL_TEXTURE_GEN_T, GL_CLIP_PLANE0, GL_CLIP_PLANE1,      GL_CLIP_PLANE2,  GL_CLIP_PLANE3,
        GL_CLIP_PLANE4,   GL_CLIP_PLANE5})
    glDisable(cap);
}

void GlResetPixelTransfer(void) {
  for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE})
    glPixelTransferf(scale, 1.0f);
  for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS})
    glPixelTransferf(bias, 0.0f);
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
}

void GlResetPixelRead(void) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
  GlResetPixelTransfer();
}
