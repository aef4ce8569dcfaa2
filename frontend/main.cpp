// quorvalen-game: the program's entry point.
#include <cstdio>

#include "diag/log.h"

int main(int, char **) {
  static char out_buf[512], err_buf[512];
  std::setvbuf(stdout, out_buf, _IOLBF, sizeof out_buf);
  std::setvbuf(stderr, err_buf, _IOLBF, sizeof err_buf);
  psx_log(QV_LOG "main() entered\n");
  return 0;
}
