/* The smallest guest program: proves the guest toolchain, start-up code and
   load address. */
static volatile int answer = 42;

int main(void)
{
    long long wide = (long long)answer * 1000000007ll;
    return (int)(wide / 97 % 1000);
}
