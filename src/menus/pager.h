#pragma once
// The arrow pair shared by the character shop, the level select and the handbook: sub-pages
// in a ring, one shown at a time, wrapping round at both ends.
#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace Pager {

// Hides the shown sub-page, moves `page_index` one step (-1: left, +1: right) with
// wrap-around, and shows the new one, after "Button_1". Nothing at all when `pages` is empty.
void Turn(std::vector<plat::Ref<plat::Object>>& pages, int& page_index, int step);

}  // namespace Pager
