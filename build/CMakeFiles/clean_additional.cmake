# Additional clean files
cmake_minimum_required(VERSION 3.16)

if("${CONFIG}" STREQUAL "" OR "${CONFIG}" STREQUAL "RelWithDebInfo")
  file(REMOVE_RECURSE
  "bench/CMakeFiles/arvena-bench_autogen.dir/AutogenUsed.txt"
  "bench/CMakeFiles/arvena-bench_autogen.dir/ParseCache.txt"
  "bench/arvena-bench_autogen"
  "platform/system/CMakeFiles/arvena_system_autogen.dir/AutogenUsed.txt"
  "platform/system/CMakeFiles/arvena_system_autogen.dir/ParseCache.txt"
  "platform/system/arvena_system_autogen"
  "storage/ppm/CMakeFiles/arvena_ppm_autogen.dir/AutogenUsed.txt"
  "storage/ppm/CMakeFiles/arvena_ppm_autogen.dir/ParseCache.txt"
  "storage/ppm/arvena_ppm_autogen"
  )
endif()
