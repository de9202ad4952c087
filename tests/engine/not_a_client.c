/* A DLL with one function and none of the Firebird client's: what a planted fbclient.dll
   stands for in tst_firebird_client. */
__declspec(dllexport) int zeNotAClient(void)
{
    return 0;
}
