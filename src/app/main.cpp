// Gloomrun entry point (window mode and headless mode are filled in as the game grows).
int main() { return 0; }
