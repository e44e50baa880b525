// Preloaded into window test runs by run-with-xvfb.sh: libraries stay mapped until the process
// ends. SDL unloads the GL and X11 extension libraries it opened when it shuts down; an
// allocation those libraries still held would then reach the leak checker with a stack that
// ends in no module, which no suppression can name and which is not a leak of ours.

extern "C" int dlclose(void*)
{
    return 0;
}
