# Sourced by the scripts that start the data-plane stand-in program or ask it for the rules of a run
# (run.sh and its warden run_end.sh, standins.sh, data_plane_leftovers.sh): the one place that names
# where a build keeps it.
#   data_plane_program BUILD   prints the path of the program in the build folder BUILD
data_plane_program() { printf '%s\n' "$1/standins/lumvale_data_plane_standin"; }
