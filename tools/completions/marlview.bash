# bash completion for marlview and tamblo: host options, the programs' own options, their values.
# Installed once under each program's name. Written by tools/make_completion.cpp from the option
# tables (a test checks it): change the tables, then run build/tools/make_completion > this file.

_marl_host_options="--display= --keys= --snapshot= --drive= --archives= --read-only --colors= --placement= --graphics= --graphics-text --graphics-scale= --scale= --aspect --title= --help --version"

_marl_complete() {
    # The whole word under the cursor: bash splits words at '=' itself, which the values need.
    local line="${COMP_LINE:0:COMP_POINT}" cur extra
    cur="${line##*[[:space:]]}"
    case "$1" in
    marlview) extra="--font= --render= --render-format= --render-aspect= --render-scale= --pack-budget= --batch-budget= --render-skip-existing --gallery= --gallery-viewer= --ice= --letter-spacing= --baud= --mode= --modern= --lines= --columns= --delete=" ;;
    tamblo) extra="--dump-frames= --loop --controls" ;;
    esac
    COMPREPLY=()
    case "$cur" in
    --display=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "terminal window headless" -- "${cur#*=}")) ;;
    --keys=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -f -- "${cur#*=}")) ;;
    --snapshot=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -f -- "${cur#*=}")) ;;
    --drive=?=*) COMPREPLY=($(compgen -P "${cur:0:10}" -d -- "${cur:10}")) ;;
    --archives=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "on off" -- "${cur#*=}")) ;;
    --colors=* | --colours=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "truecolor 256 16" -- "${cur#*=}")) ;;
    --placement=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "centre top-left" -- "${cur#*=}")) ;;
    --graphics=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "auto kitty sixel off" -- "${cur#*=}")) ;;
    --graphics-scale=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "auto 1 2 3 4 5 6" -- "${cur#*=}")) ;;
    --scale=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "1 2 3 4 5 6 7 8" -- "${cur#*=}")) ;;
    --title=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "auto on off" -- "${cur#*=}")) ;;
    --font=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "" -- "${cur#*=}")) ;;
    --render=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -f -- "${cur#*=}")) ;;
    --render-format=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "png json txt" -- "${cur#*=}")) ;;
    --render-aspect=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "square dos auto" -- "${cur#*=}")) ;;
    --render-scale=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "1 2 3 4" -- "${cur#*=}")) ;;
    --pack-budget=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "" -- "${cur#*=}")) ;;
    --batch-budget=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "" -- "${cur#*=}")) ;;
    --gallery=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -f -- "${cur#*=}")) ;;
    --gallery-viewer=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -d -- "${cur#*=}")) ;;
    --ice=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "auto on off" -- "${cur#*=}")) ;;
    --letter-spacing=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "8 9 auto" -- "${cur#*=}")) ;;
    --baud=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "0 2400 9600 14400 28800 57600 115200" -- "${cur#*=}")) ;;
    --mode=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "80x25 80x25F 320x200 auto" -- "${cur#*=}")) ;;
    --modern=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "on off" -- "${cur#*=}")) ;;
    --lines=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "auto 800 2000 5000 10000" -- "${cur#*=}")) ;;
    --columns=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "auto 80 132 160 auto" -- "${cur#*=}")) ;;
    --delete=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "trash remove" -- "${cur#*=}")) ;;
    --dump-frames=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -d -- "${cur#*=}")) ;;
    --*) COMPREPLY=($(compgen -W "$_marl_host_options $extra" -- "$cur")) ;;
    *)
        # A PLACE, or what --render takes: files, packs and folders alike; tamblo's FLI files.
        case "$1" in
        tamblo) COMPREPLY=($(compgen -f -X '!*.[Ff][Ll][Ii]' -- "$cur") $(compgen -d -- "$cur")) ;;
        *) COMPREPLY=($(compgen -f -- "$cur")) ;;
        esac
        ;;
    esac
    # An option that takes a value goes on without a space.
    if [ ${#COMPREPLY[@]} -eq 1 ] && [ "${COMPREPLY[0]%=}" != "${COMPREPLY[0]}" ]; then
        compopt -o nospace 2> /dev/null
    fi
    [ ${#COMPREPLY[@]} -eq 1 ] && [ -d "${COMPREPLY[0]##*=}" ] && compopt -o nospace 2> /dev/null
    # Give back only the part after the last '=' when bash takes that part as the word.
    if [[ "$cur" == *=* && "$COMP_WORDBREAKS" == *=* ]]; then
        local i
        for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]="${COMPREPLY[i]#"${cur%=*}="}"; done
    fi
    return 0
}

complete -F _marl_complete marlview tamblo
