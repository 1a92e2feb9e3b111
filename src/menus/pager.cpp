/*
 * Moves a list of sub-pages round a ring, changing the caller's own index between hiding one page
 * and showing the next.
 */
#include "menus/pager.h"

#include "run/audio_manager.h"

namespace Pager {

namespace {
void SetShown(std::vector<plat::Ref<plat::Object>>& pages, int index, bool shown) {
  if (index < 0 || index >= int(pages.size())) return;
  if (plat::Object* page = pages[size_t(index)].get()) page->SetActive(shown);
}
}  // namespace

void Turn(std::vector<plat::Ref<plat::Object>>& pages, int& page_index, int step) {
  if (pages.empty()) return;
  PlayRegisteredSound("Button_1");
  SetShown(pages, page_index, false);
  // With 4 pages last is 3, so left from 0 gives 3 and right from 3 gives 0.
  const int last = int(pages.size()) - 1;
  if (step < 0)
    page_index = page_index <= 0 ? last : page_index - 1;
  else
    page_index = page_index >= last ? 0 : page_index + 1;
  SetShown(pages, page_index, true);
}

}  // namespace Pager
