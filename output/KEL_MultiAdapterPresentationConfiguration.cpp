/*
 * Turns a mask edge index from 0 to 4 into its English name.
 */
#include "output/KEL_MultiAdapterPresentationConfiguration.h"

const char* TKEL_SoftedgeMaskConfiguration_Manager::EdgeName(int32_t edge) {
  static const char* const kNames[] = {"Center", "Left", "Right", "Top", "Bottom"};
  return edge >= 0 && edge < 5 ? kNames[edge] : "";
}
