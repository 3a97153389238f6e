// zylrun: the host runner. It sets up an instance of the processor the way
// a host program does and shuts it down again.
#include "runner/host_records.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Usage(FILE *to) {
  fprintf(to,
          "usage: zylrun [options]\n"
          "  -v N   capacity of the variable table (default 4096, at most 65535)\n"
          "  -m MB  megabytes reserved for the string heap (default 256)\n"
          "  -h     this text\n");
}

bool ParseNumber(const char *text, uint32_t low, uint32_t high, uint32_t &out) {
  char *end = nullptr;
  unsigned long v = strtoul(text, &end, 10);
  if (!*text || *end || v < low || v > high) return false;
  out = uint32_t(v);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  HostOptions options;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (!strcmp(arg, "-h") || !strcmp(arg, "--help")) {
      Usage(stdout);
      return 0;
    }
    uint32_t value = 0;
    if (!strcmp(arg, "-v") && i + 1 < argc && ParseNumber(argv[i + 1], 1, 65535, value)) {
      options.var_capacity = value;
      ++i;
    } else if (!strcmp(arg, "-m") && i + 1 < argc && ParseNumber(argv[i + 1], 1, 1024, value)) {
      options.heap_reserve = value << 20;
      if (options.heap_initial > options.heap_reserve) options.heap_initial = options.heap_reserve;
      ++i;
    } else {
      fprintf(stderr, "zylrun: bad argument '%s'\n", arg);
      Usage(stderr);
      return 2;
    }
  }

  HostInstance host;
  char error[200];
  if (!HostStart(host, options, error, sizeof error)) {
    fprintf(stderr, "zylrun: %s\n", error);
    return 1;
  }
  printf("zylrun: instance ready (record %u bytes, %u variables)\n", host.bds_size, host.var_capacity);
  uint32_t stopped = HostStop(host);
  printf("zylrun: shut down (%u)\n", stopped);
  return stopped == 1 ? 0 : 1;
}
