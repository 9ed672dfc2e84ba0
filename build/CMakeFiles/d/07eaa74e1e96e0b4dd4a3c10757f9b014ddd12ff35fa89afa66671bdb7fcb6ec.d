storage/ppm/arvena_ppm_autogen/timestamp: \
  /work/main/storage/ppm/CMakeLists.txt \
  /work/main/storage/ppm/ppmd.cpp \
  /work/main/storage/ppm/ppmd.h \
  /usr/bin/cmake
