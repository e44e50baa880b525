# shellcheck shell=bash
# The player's arguments as run.sh gives them: the caller's, with the sample game added when they
# name no game file, so that options alone keep it. Sourced by run.sh; the tests call it too.
#
# player_arguments SAMPLE ARGUMENT... prints the arguments for the player, each ended by a NUL.
# The options that take a value take the next argument as it unless they carry it after "=", as
# the player reads them. An option given last has no value: the sample goes before it, so that the
# player names the option as missing its value (and plays the sample), instead of the option taking
# the sample's path. An option whose value is a file (but -lf, whose value is one) took the game
# file for its value: nothing is added, so that the player names that option, and does not play the
# sample with the game file as, say, its language.
player_arguments() {
    local sample="$1"
    shift
    local game_given=0 pending="" argument
    for argument in "$@"; do
        if [ -n "$pending" ]; then
            local option="$pending"
            pending=""
            # The player takes no value for -s that is no number: it stays an argument of its own.
            if [ "$option" = "-s" ] && ! [[ "$argument" =~ ^[+-]?[0-9] ]]; then
                :
            else
                if [ "$option" != "-lf" ] && [ -f "$argument" ]; then
                    game_given=1
                fi
                continue
            fi
        fi
        case "$argument" in
            -r|-utw|-ll|-lf|-s|-g|-l|-uld|-dbo|-dev|-p|-sc|-deb|-prof) pending="$argument" ;;
            -?*) ;;
            *) game_given=1 ;;
        esac
    done
    if [ "$game_given" -eq 0 ]; then
        if [ -n "$pending" ]; then
            set -- "${@:1:$(($# - 1))}" "$sample" "${@:$#}"
        else
            set -- "$@" "$sample"
        fi
    fi
    if [ "$#" -gt 0 ]; then
        printf '%s\0' "$@"
    fi
}
