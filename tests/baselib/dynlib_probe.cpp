// A library only the dynamic-library tests load, so that releasing it really unmaps it.
extern "C" int qj_probe_answer()
{
    return 42;
}
