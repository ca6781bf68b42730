# bash completion for marlview and tamblo: host options, the programs' own options, their values.
# Installed once under each program's name.

_marl_host_options="--display= --keys= --snapshot= --drive= --archives= --read-only --colors= --scale= --aspect --title --placement= --graphics= --graphics-text --graphics-scale= --help --version"

_marl_complete() {
    # The whole word under the cursor: bash splits words at '=' itself, which the values need.
    local line="${COMP_LINE:0:COMP_POINT}" cur extra
    cur="${line##*[[:space:]]}"
    case "$1" in
    marlview) extra="--render= --render-format= --ice= --letter-spacing= --baud= --modern --lines=" ;;
    tamblo) extra="--dump-frames= --loop --controls" ;;
    esac
    COMPREPLY=()
    case "$cur" in
    --display=*) COMPREPLY=($(compgen -P "--display=" -W "terminal window headless" -- "${cur#*=}")) ;;
    --colors=* | --colours=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "truecolor 256 16" -- "${cur#*=}")) ;;
    --archives=*) COMPREPLY=($(compgen -P "--archives=" -W "on off" -- "${cur#*=}")) ;;
    --placement=*) COMPREPLY=($(compgen -P "--placement=" -W "centre top-left" -- "${cur#*=}")) ;;
    --render-format=*) COMPREPLY=($(compgen -P "--render-format=" -W "png json txt" -- "${cur#*=}")) ;;
    --graphics=*) COMPREPLY=($(compgen -P "--graphics=" -W "auto kitty sixel off" -- "${cur#*=}")) ;;
    --ice=*) COMPREPLY=($(compgen -P "--ice=" -W "auto on off" -- "${cur#*=}")) ;;
    --letter-spacing=*) COMPREPLY=($(compgen -P "--letter-spacing=" -W "8 9 auto" -- "${cur#*=}")) ;;
    --baud=*) COMPREPLY=($(compgen -P "--baud=" -W "0 2400 9600 14400 28800 57600 115200" -- "${cur#*=}")) ;;
    --lines=*) COMPREPLY=($(compgen -P "--lines=" -W "800 2000 5000 10000" -- "${cur#*=}")) ;;
    --graphics-scale=*) COMPREPLY=($(compgen -P "--graphics-scale=" -W "auto 1 2 3 4 5 6" -- "${cur#*=}")) ;;
    --scale=*) COMPREPLY=($(compgen -P "--scale=" -W "1 2 3 4 5 6 7 8" -- "${cur#*=}")) ;;
    --dump-frames=* | --drive=?=*)
        local prefix="${cur%=*}=" value="${cur##*=}"
        [ "${cur#--drive=}" != "$cur" ] && prefix="${cur:0:10}" && value="${cur:10}"
        COMPREPLY=($(compgen -P "$prefix" -d -- "$value"))
        ;;
    --keys=* | --snapshot=* | --render=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -f -- "${cur#*=}")) ;;
    --*) COMPREPLY=($(compgen -W "$_marl_host_options $extra" -- "$cur")) ;;
    *)
        if [ "$1" = tamblo ]; then
            COMPREPLY=($(compgen -f -X '!*.[Ff][Ll][IiCc]' -- "$cur") $(compgen -d -- "$cur"))
        else
            # A PLACE, or what --render takes: files, packs and folders alike.
            COMPREPLY=($(compgen -f -- "$cur"))
        fi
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
