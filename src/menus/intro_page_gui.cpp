/*
 * Steps through a list of pages with Continue, hiding one and showing the next, and hides the
 * whole intro after the last page or on Skip.
 */
#include "menus/intro_page_gui.h"

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "run/audio_manager.h"

IntroPageGUI::IntroPageGUI() {
  On("Continue_Button", [this](const std::string&) { Continue_Button(); });
  On("Skip_Button", [this](const std::string&) { Skip_Button(); });
}

void IntroPageGUI::Continue_Button() {
  PlayRegisteredSound("Button_1");
  // With three pages, presses at index 0 and 1 turn the page and the one at index 2 closes; an
  // empty list closes at the first press.
  if (index + 1 >= int(pages.size())) {
    if (plat::Object* intro = intro_page.get()) intro->SetActive(false);
    return;
  }
  if (plat::Object* page = pages[size_t(index)].get()) page->SetActive(false);
  ++index;
  if (plat::Object* page = pages[size_t(index)].get()) page->SetActive(true);
}

void IntroPageGUI::Skip_Button() {
  PlayRegisteredSound("Button_1");
  if (plat::Object* intro = intro_page.get()) intro->SetActive(false);
}

void IntroPageGUI::LoadFields(plat::Fields& f) {
  f.ObjectRef("intro_page", intro_page);
  f.ObjectRefs("pages", pages);
}
