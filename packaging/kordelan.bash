# bash completion for kordelan: its long options, as "kordelan --help" lists
# them, and their values (report formats, directories, files).
_kordelan() {
  local cur=${COMP_WORDS[COMP_CWORD]} option="" value
  # "--format=ht" may come as one word, or as "--format" "=" "ht" where "="
  # breaks words.
  if [[ $cur == --*=* ]]; then
    option=${cur%%=*}
    value=${cur#*=}
  elif ((COMP_CWORD >= 2)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == "=" ]]; then
    option=${COMP_WORDS[COMP_CWORD - 2]}
    value=$cur
  elif [[ $cur == "=" ]] && ((COMP_CWORD >= 1)); then
    option=${COMP_WORDS[COMP_CWORD - 1]}
    value=""
  fi
  COMPREPLY=()
  if [[ -n $option ]]; then
    local lead=""
    [[ $cur == --*=* ]] && lead="$option="
    case ${option,,} in
      --format) mapfile -t COMPREPLY < <(compgen -W "cp437 utf8 html json filesbbs" -- "$value") ;;
      --duplicates-format) mapfile -t COMPREPLY < <(compgen -W "text json" -- "$value") ;;
      --board | --data-dir)
        compopt -o filenames 2>/dev/null || true
        mapfile -t COMPREPLY < <(compgen -d -- "$value")
        ;;
      --report | --missing | --orphans | --duplicates | --area-list | --changes)
        compopt -o filenames 2>/dev/null || true
        mapfile -t COMPREPLY < <(compgen -f -- "$value")
        ;;
      *) return 0 ;;
    esac
    COMPREPLY=("${COMPREPLY[@]/#/$lead}")
    return 0
  fi
  if [[ $cur == -* ]]; then
    local options
    options=$("${COMP_WORDS[0]}" --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*\(\[\?=\)\?' |
      sed 's/\[=$/=/' | sort -u)
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null || true
  fi
  return 0
}
complete -F _kordelan kordelan
