#pragma once
// A level started on its own (from the command line, in development) has had no menu before
// it, so no shop has made its first-start choice: the knight stands in when nothing is
// equipped. The shop's own first start ("Initial") is left to the menu. The shipped scenes
// never need this: the game starts in the menu, whose shop writes these values.
void StandInForShopFirstStart();
