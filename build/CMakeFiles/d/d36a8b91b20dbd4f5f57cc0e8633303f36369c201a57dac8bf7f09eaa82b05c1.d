bench/arvena-bench_autogen/timestamp: \
  /work/main/bench/CMakeLists.txt \
  /work/main/bench/bench.h \
  /work/main/bench/main.cpp \
  /usr/bin/cmake
